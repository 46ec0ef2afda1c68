/*
 * Builds the plug-in notice: a symbol, a headline and an explanation, then the install command on
 * a faint plate with a Copy button, then a Retry button, all centred vertically between two
 * stretches. The command is worked out once from the os-release file, before any widget is built.
 * Both the plate and the Copy button use that stored string. Retry does nothing itself and only
 * re-emits retryRequested for the owner.
 */
#include "views/shell/PluginMissingView.h"

#include "core/InstallHint.h"
#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

#include <cmath>

using Typography::TextStyle;
using Typography::Tone;

namespace {

// The command, selectable and wrapped anywhere: the download address is longer than the window.
class CommandText final : public QTextEdit {
public:
    // Read-only but selectable, with no scroll bars, so the whole command must stay visible and
    // the widget's height has to follow its wrapped text.
    CommandText(const QString& command, QWidget* parent) : QTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Monospace at the body style's pixel size, so the command's letters are as tall as the
        // explanation above it.
        mono.setPixelSize(QFontInfo(Typography::font(TextStyle::body)).pixelSize());
        setFont(mono);
        // Transparent so the plate painted by CommandPlate shows through.
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
        // No document margin, so the document height used below is exactly the text's height.
        document()->setDocumentMargin(0);
        setPlainText(command);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                this, [this](const QSizeF& size) {
                    // Rounded up so a fractional height never clips the last line: a document 37.2
                    // px tall gives a 38 px widget. Each rewrap at a new width fires this again.
                    setFixedHeight(static_cast<int>(std::ceil(size.height())));
                });
    }

    // The width of the command on one unwrapped line plus 2 px, one line tall; the constructor
    // uses this width to size the command row.
    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(toPlainText()) + 2, metrics.height()};
    }
};

// A faint rounded plate of the text colour behind the command, as code is shown elsewhere.
class CommandPlate final : public QWidget {
public:
    CommandPlate(const QString& command, QWidget* parent)
        : QWidget(parent), m_text(new CommandText(command, this)) {
        auto* layout = Layouts::row(this, 0);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->addWidget(m_text);
    }

    [[nodiscard]] CommandText* text() const noexcept { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor plate = palette().color(QPalette::WindowText);
        // 6% of the text colour, so the plate follows both light and dark palettes.
        plate.setAlphaF(0.06f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }

private:
    CommandText* m_text;
};

} // namespace

// m_command is set in the initialiser list, so it is ready for the plate and the Copy handler
// below.
PluginMissingView::PluginMissingView(const QString& osReleasePath, QWidget* parent)
    : QWidget(parent), m_command(installCommand(osReleasePath)) {
    auto* layout = Layouts::column(this, 12);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch();

    // The symbol is as tall as one line of the large title style.
    const int symbolSize = QFontMetrics(Typography::font(TextStyle::largeTitle)).height();
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Icons::symbol(QStringLiteral("puzzlepiece.extension"),
                                    Typography::textColor(Tone::secondary, palette()))
                          .pixmap(symbolSize));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* title = Layouts::label(QStringLiteral("Install the Session Manager plugin"), this);
    Typography::apply(title, TextStyle::headline);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    // The back-quoted names read as code.
    auto* explanation = new QLabel(this);
    // Rich text, so the code elements render in the code style.
    explanation->setTextFormat(Qt::RichText);
    explanation->setText(
        QStringLiteral("The shell opens an interactive session with <code>aws ssm "
                       "start-session</code>. The aws CLI needs Amazon's "
                       "<code>session-manager-plugin</code> for that, and this computer doesn't "
                       "have it. Install Amazon's package for your system, then click Retry."));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setMaximumWidth(440);
    // Expanding, so inside the row below the label can grow up to its 440 px maximum instead of
    // keeping its hint.
    explanation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Typography::apply(explanation, TextStyle::body, Tone::secondary);
    // Centred by stretches rather than by alignment: an aligned label keeps its narrow size
    // hint, and its wrapped lines would be cut off.
    auto* explanationRow = new QHBoxLayout();
    explanationRow->addStretch(1);
    // Stretch factors of 1:100:1 give the label almost all of the row's width.
    explanationRow->addWidget(explanation, 100);
    explanationRow->addStretch(1);
    layout->addLayout(explanationRow);

    auto* commandRow = new QWidget(this);
    auto* commandLayout = Layouts::row(commandRow, 6);
    auto* commandPlate = new CommandPlate(m_command, commandRow);
    commandPlate->text()->setObjectName(QStringLiteral("installCommand"));
    commandPlate->text()->setAccessibleName(QStringLiteral("Install command"));
    commandPlate->text()->setAccessibleDescription(
        QStringLiteral("The command that installs Amazon's session-manager-plugin; select it "
                       "to copy it, or use the Copy button"));
    commandLayout->addWidget(commandPlate, 1, Qt::AlignVCenter);
    auto* copy = new QToolButton(commandRow);
    Typography::makeBorderless(copy);
    copy->setIcon(Icons::symbol(QStringLiteral("doc.on.doc"),
                                Typography::textColor(Tone::secondary, palette())));
    copy->setToolTip(QStringLiteral("Copy"));
    copy->setAccessibleName(QStringLiteral("Copy"));
    copy->setAutoRaise(true);
    connect(copy, &QToolButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_command);
    });
    commandLayout->addWidget(copy, 0, Qt::AlignVCenter);
    commandRow->setMaximumWidth(
        std::max(440, std::min(commandPlate->sizeHint().width() + 40, 640)));
    layout->addWidget(commandRow, 0, Qt::AlignHCenter);
    commandRow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* retry = new QPushButton(QStringLiteral("Retry"), this);
    Typography::makeProminent(retry);
    // Forwarded as is; the owner decides what a retry does.
    connect(retry, &QPushButton::clicked, this, &PluginMissingView::retryRequested);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch();
}

QString PluginMissingView::installCommand(const QString& osReleasePath) {
    // The distribution family read from osReleasePath picks the command.
    return InstallHint::sessionManagerPlugin(InstallHint::family(osReleasePath));
}
