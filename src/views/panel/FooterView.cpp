/*
 * Lays out the bottom bar and keeps its left side in one of three states read from AppState: the
 * aws tool's path when known, a warning once the search has finished without one, and nothing
 * while the tool has not yet been located. render runs once in the constructor and again on each
 * change to the location or the path.
 */
#include "views/panel/FooterView.h"

#include "models/AppState.h"
#include "platform/Icons.h"
#include "platform/Typography.h"
#include "views/panel/AutostartCheck.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using Typography::TextStyle;
using Typography::Tone;

FooterView::FooterView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_path(new ElidedLabel(this))
    , m_notFound(new QWidget(this))
    , m_quit(new QPushButton(QStringLiteral("Quit"), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(8);

    Typography::apply(m_path, TextStyle::caption, Tone::tertiary);
    layout->addWidget(m_path, 1);

    auto* notFoundLayout = new QHBoxLayout(m_notFound);
    notFoundLayout->setContentsMargins(0, 0, 0, 0);
    notFoundLayout->setSpacing(4);
    // The warning icon is sized to the caption's line height so it sits level with its text.
    const int captionHeight = QFontMetrics(Typography::font(TextStyle::caption)).height();
    auto* warning = new QLabel(m_notFound);
    warning->setPixmap(
        Icons::symbol(QStringLiteral("exclamationmark.triangle"), Typography::orange())
            .pixmap(captionHeight));
    notFoundLayout->addWidget(warning);
    auto* notFoundText = new QLabel(QStringLiteral("AWS CLI not found"), m_notFound);
    notFoundText->setFont(Typography::font(TextStyle::caption));
    Typography::setForeground(notFoundText, Typography::orange());
    notFoundLayout->addWidget(notFoundText);
    layout->addWidget(m_notFound);
    layout->addStretch();
    auto* autostart = new AutostartCheck(this);
    layout->addWidget(autostart);

    Typography::makeBorderless(m_quit);
    m_quit->setFont(Typography::font(TextStyle::caption));
    // Ctrl+Q works from anywhere in the window, not only when the button has focus.
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Nothing to save or confirm: every setting is stored the moment it changes.
    connect(m_quit, &QPushButton::clicked, qApp, &QCoreApplication::quit);
    layout->addWidget(m_quit);
    // Quit was made first; Tab reaches it last, as it reads.
    QWidget::setTabOrder(autostart, m_quit);

    connect(&m_state, &AppState::locatedChanged, this, &FooterView::render);
    connect(&m_state, &AppState::awsURLChanged, this, &FooterView::render);
    render();
}

void FooterView::render() {
    const auto& url = m_state.awsURL();
    // The warning needs the search to be over; while it still runs, neither the warning nor a path
    // shows.
    m_notFound->setVisible(m_state.located() && !url);
    m_path->setVisible(url.has_value());
    // value_or empties the label when the path goes away, so old text is not left behind.
    m_path->setText(url.value_or(QString()));
}

void FooterView::paintEvent(QPaintEvent*) {
    // A faint band of the text colour sets the bar off from the content above.
    QPainter painter(this);
    QColor band = palette().color(QPalette::WindowText);
    // At 4% alpha the band is barely darker in a light theme and barely lighter in a dark one.
    band.setAlphaF(0.04f);
    painter.fillRect(rect(), band);
}
