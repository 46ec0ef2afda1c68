/*
 * Builds a section's title row and keeps it in step with four stored values: count, search
 * matches, expanded and loading, plus whether a refresh is offered. Each setter returns early on
 * an unchanged value, stores it and calls one of two render helpers, so the count label and the
 * spinner and refresh pair are only ever set from the stored fields. A left click released on the
 * row, or Space, Return or Enter, becomes toggleRequested; the refresh button becomes
 * refreshRequested. The row paints nothing of its own but a focus ring.
 */
#include "views/overview/SectionHeader.h"

#include "platform/Icons.h"
#include "platform/Typography.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

using Typography::TextStyle;
using Typography::Tone;

namespace {

// Pixel sizes: the chevron's fixed width, the symbol column's width, and the side of the small
// spinner, which also counts toward the row's minimum height.
constexpr int chevronWidth = 10;
constexpr int symbolWidth = 18;
constexpr int miniSpinner = 11;

} // namespace

// The disclosure chevron, turned a quarter clockwise while the section is open.
class SectionChevron final : public QWidget {
public:
    explicit SectionChevron(QWidget* parent) : QWidget(parent) {
        const int size =
            QFontMetrics(Typography::font(TextStyle::caption2, QFont::DemiBold)).capHeight() + 2;
        // The side follows the caption font's cap height plus 2 but never drops below 7; a cap
        // height of 4 gives 6, so 7 is used.
        m_side = std::max(size, 7);
        setFixedSize(chevronWidth, m_side);
        m_icon = Icons::symbol(QStringLiteral("chevron.right"),
                               Typography::textColor(Tone::tertiary, palette()));
    }

    void setTurned(bool turned) {
        if (turned == m_turned)
            return;
        m_turned = turned;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Turning about the centre points the right-facing chevron down without leaving its box.
        painter.translate(width() / 2.0, height() / 2.0);
        if (m_turned)
            painter.rotate(90);
        // Drawn a little larger than its box: the symbol's own margins make it look lighter.
        const int side = m_side + 2;
        // The square is centred on the origin; with m_side 9 it is 11 across, from -5 to 6, since
        // integer halving rounds toward zero.
        m_icon.paint(&painter, QRect(-side / 2, -side / 2, side, side));
    }

private:
    QIcon m_icon;
    int m_side = 0;
    bool m_turned = false;
};

SectionHeader::SectionHeader(const QString& title, const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_chevron(new SectionChevron(this))
    , m_countLabel(new QLabel(this))
    , m_spinner(new Spinner(this))
    , m_refresh(new QToolButton(this)) {
    setAccessibleName(title);
    setAccessibleDescription(QStringLiteral("Shows or hides ") + title);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, and ringed then; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 6, 4, 6);
    layout->setSpacing(8);
    layout->addWidget(m_chevron, 0, Qt::AlignVCenter);

    const QFont headline = Typography::font(TextStyle::headline);
    auto* symbolLabel = new QLabel(this);
    // The symbol is square at the headline's line height, so it matches the title; the fixed label
    // width keeps titles of different sections lined up.
    const int symbolSize = QFontMetrics(headline).height();
    symbolLabel->setPixmap(Icons::symbol(symbol, Typography::textColor(Tone::secondary))
                               .pixmap(symbolSize, symbolSize));
    symbolLabel->setFixedWidth(symbolWidth);
    symbolLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbolLabel);

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(headline);
    layout->addWidget(titleLabel);

    m_countLabel->setTextFormat(Qt::PlainText);
    Typography::apply(m_countLabel, TextStyle::subheadline, Tone::secondary);
    // Tabular digits keep the label's width steady as the count changes, say from 11 to 18.
    m_countLabel->setFont(Typography::tabularDigits(Typography::font(TextStyle::subheadline)));
    m_countLabel->hide();
    layout->addWidget(m_countLabel);
    layout->addStretch();

    m_spinner->setFixedSize(miniSpinner, miniSpinner);
    m_spinner->hide();
    layout->addWidget(m_spinner);

    Typography::makeBorderless(m_refresh);
    const int refreshSize = QFontMetrics(Typography::font(TextStyle::caption)).height();
    m_refresh->setIconSize({refreshSize, refreshSize});
    m_refresh->setIcon(
        Icons::symbol(QStringLiteral("arrow.clockwise"), Typography::textColor(Tone::primary)));
    m_refresh->setToolTip(QStringLiteral("Refresh ") + title);
    m_refresh->setAccessibleName(QStringLiteral("Refresh ") + title);
    // The button gets the plain arrow so it does not inherit the row's pointing hand and reads as
    // a target of its own.
    m_refresh->setCursor(Qt::ArrowCursor);
    m_refresh->hide();
    // The button's click is passed on unchanged as refreshRequested; what a refresh does is left
    // to the owner.
    connect(m_refresh, &QToolButton::clicked, this, &SectionHeader::refreshRequested);
    layout->addWidget(m_refresh);

    // The row keeps one height whether it ends in a spinner, a button or nothing.
    setMinimumHeight(layout->contentsMargins().top() + layout->contentsMargins().bottom() +
                     std::max({QFontMetrics(headline).height(), refreshSize, miniSpinner}));
}

void SectionHeader::setCount(std::optional<int> count) {
    if (count == m_count)
        return;
    m_count = count;
    renderCount();
}

// While matches are set they take the count's place; setting nullopt brings the plain count back.
void SectionHeader::setMatches(std::optional<Matches> matches) {
    if (matches == m_matches)
        return;
    m_matches = matches;
    renderCount();
}

// Matches win over the count: (3, 40) gives "3 of 40", a count of 12 alone gives "12", and with
// neither the empty string hides the label.
QString SectionHeader::countText() const {
    if (m_matches)
        return QStringLiteral("%1 of %2").arg(m_matches->first).arg(m_matches->second);
    return m_count ? QString::number(*m_count) : QString();
}

void SectionHeader::renderCount() {
    const QString text = countText();
    m_countLabel->setText(text);
    m_countLabel->setVisible(!text.isEmpty());
}

void SectionHeader::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_chevron->setTurned(expanded);
    renderTrailing();
}

void SectionHeader::setLoading(bool loading) {
    if (loading == m_loading)
        return;
    m_loading = loading;
    renderTrailing();
}

void SectionHeader::setCanRefresh(bool canRefresh) {
    if (canRefresh == m_canRefresh)
        return;
    m_canRefresh = canRefresh;
    renderTrailing();
}

// Spinner and button never show together: loading shows only the spinner, and the button needs
// idle, expanded and offered all at once.
void SectionHeader::renderTrailing() {
    m_spinner->setVisible(m_loading);
    m_refresh->setVisible(!m_loading && m_expanded && m_canRefresh);
}

// A press only arms the row; the toggle waits for the release so it can be taken back.
void SectionHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SectionHeader::mouseReleaseEvent(QMouseEvent* event) {
    // m_pressed makes sure the release belongs to a press that began on this row, not one dragged
    // in from elsewhere.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // Like a button: letting go outside the row takes the click back.
        if (rect().contains(event->position().toPoint()))
            Q_EMIT toggleRequested();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Only with no modifier at all; Ctrl+Return and the like go to QWidget.
void SectionHeader::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
         event->key() == Qt::Key_Enter)) {
        event->accept();
        Q_EMIT toggleRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SectionHeader::focusInEvent(QFocusEvent* event) {
    // Both focus handlers repaint because the ring in paintEvent depends on hasFocus.
    QWidget::focusInEvent(event);
    update();
}

void SectionHeader::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Draws only the focus ring; the 1-pixel inset keeps the 2-pixel pen inside the row.
void SectionHeader::paintEvent(QPaintEvent*) {
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
}
