#include "platform/Typography.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStringList>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Pixel sizes at a 13 px body, the proportions the views were laid out with.
int designSize(Typography::TextStyle style) {
    using enum Typography::TextStyle;
    switch (style) {
    case largeTitle:
        return 26;
    case title2:
        return 17;
    case title3:
        return 15;
    case headline:
    case body:
        return 13;
    case callout:
        return 12;
    case subheadline:
        return 11;
    case caption:
    case caption2:
        return 10;
    }
    return 13;
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

// Text is drawn on the window, on base-coloured fields and lists, and on the faint tints of
// hovered rows and the footer (the text colour at a few per cent over the window).
QList<QColor> textBackgrounds(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    QColor tint = palette.color(QPalette::WindowText);
    tint.setAlphaF(0.06f);
    return {window, palette.color(QPalette::Base), Typography::composed(tint, window)};
}

QColor status(const QPalette& palette, const QColor& light, const QColor& dark) {
    return Typography::legible(isDark(palette) ? dark : light, textBackgrounds(palette));
}

double luminance(const QColor& color) {
    const auto channel = [](float value) {
        return value <= 0.04045f ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double amount) {
    const auto mix = [amount](float a, float b) { return float(a + (b - a) * amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()));
}

} // namespace

namespace Typography {

QFont font(TextStyle style) {
    return font(style, style == TextStyle::headline ? QFont::DemiBold : QFont::Normal);
}

QFont font(TextStyle style, QFont::Weight weight) {
    QFont result = QApplication::font();
    const int body = QFontInfo(result).pixelSize();
    result.setPixelSize(std::max(1, int(std::lround(body * designSize(style) / 13.0))));
    result.setWeight(weight);
    return result;
}

QFont tabularDigits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    bool equal = true;
    for (char digit = '1'; digit <= '9'; ++digit)
        equal = equal && metrics.horizontalAdvance(QLatin1Char(digit)) == zero;
    if (equal)
        return font;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(QFontInfo(font).pixelSize());
    fixed.setWeight(font.weight());
    return fixed;
}

QColor textColor(Tone tone, const QPalette& palette) {
    const QColor ink = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Fainter tones mix the text into the window, then come back just far enough to stay
    // readable: a faint tone that nobody can read helps no one.
    switch (tone) {
    case Tone::primary:
        return legible(composed(ink, window), textBackgrounds(palette));
    case Tone::secondary:
        return legible(mixed(window, ink, 0.62), textBackgrounds(palette));
    case Tone::tertiary:
        return legible(mixed(window, ink, 0.5), textBackgrounds(palette));
    }
    return ink;
}

QColor textColor(Tone tone) {
    return textColor(tone, QGuiApplication::palette());
}

QColor green(const QPalette& palette) {
    return status(palette, QColor(0x1a, 0x7f, 0x37), QColor(0x30, 0xd1, 0x58));
}

QColor orange(const QPalette& palette) {
    return status(palette, QColor(0xb3, 0x59, 0x00), QColor(0xff, 0x9f, 0x0a));
}

QColor red(const QPalette& palette) {
    return status(palette, QColor(0xcf, 0x22, 0x2e), QColor(0xff, 0x7b, 0x72));
}

QColor green() {
    return green(QGuiApplication::palette());
}

QColor orange() {
    return orange(QGuiApplication::palette());
}

QColor red() {
    return red(QGuiApplication::palette());
}

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor composed(const QColor& color, const QColor& background) {
    QColor opaque = mixed(background, color, color.alphaF());
    opaque.setAlphaF(1.0f);
    return opaque;
}

QColor legible(const QColor& color, const QList<QColor>& backgrounds, double ratio) {
    if (backgrounds.isEmpty())
        return color;
    double lightness = 0;
    for (const QColor& background : backgrounds)
        lightness += luminance(background);
    const bool dark = lightness / double(backgrounds.size()) < 0.18;
    const QColor target = dark ? QColor(Qt::white) : QColor(Qt::black);
    const auto enough = [&](const QColor& candidate) {
        return std::ranges::all_of(backgrounds, [&](const QColor& background) {
            return contrastRatio(candidate, background) >= ratio;
        });
    };
    QColor opaque = color;
    opaque.setAlphaF(1.0f);
    // Small steps keep the hue recognisable: orange stays orange, only deeper or paler.
    for (int step = 0; step <= 40 && !enough(opaque); ++step)
        opaque = mixed(color, target, step / 40.0);
    return opaque;
}

QString wrappedToolTip(const QString& text, int width) {
    const QFont font = QToolTip::font();
    const QFontMetricsF metrics(font);
    QStringList lines;
    bool wrappedAny = false;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(paragraph) <= width) {
            lines << paragraph;
            continue;
        }
        wrappedAny = true;
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return wrappedAny ? lines.join(QLatin1Char('\n')) : text;
}

void apply(QWidget* widget, TextStyle style, Tone tone) {
    widget->setFont(font(style));
    setForeground(widget, textColor(tone));
}

void apply(QWidget* widget, TextStyle style, QFont::Weight weight, Tone tone) {
    widget->setFont(font(style, weight));
    setForeground(widget, textColor(tone));
}

void setForeground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

void makeBordered(QAbstractButton* button) {
    // Sized by its title like a native push button, not stretched to Qt's 80 px minimum.
    const QColor ink = textColor(Tone::primary);
    QColor edge = ink;
    edge.setAlphaF(0.22f);
    QColor pressed = ink;
    pressed.setAlphaF(0.1f);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: palette(base); color: palette(button-text); "
                       "border: 1px solid %1; border-radius: 5px; padding: 2px 10px; }"
                       "QPushButton:pressed { background: %2; }"
                       "QPushButton:focus { border: 2px solid palette(highlight); "
                       "padding: 1px 9px; }")
            .arg(edge.name(QColor::HexArgb), pressed.name(QColor::HexArgb)));
    takesKeyboardFocus(button);
}

void makeProminent(QAbstractButton* button) {
    // The ring is drawn in the window's colour inside the filled bezel, which is already the
    // highlight colour.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); "
        "border: 1px solid palette(highlight); border-radius: 5px; padding: 2px 10px; }"
        "QPushButton:pressed { background: palette(dark); border-color: palette(dark); }"
        "QPushButton:focus { border: 2px solid palette(highlighted-text); padding: 1px 9px; }"));
    takesKeyboardFocus(button);
}

void makeBorderless(QAbstractButton* button) {
    // A transparent edge keeps the place of the focus ring, so focus moves nothing.
    button->setStyleSheet(
        QStringLiteral("QPushButton, QToolButton { border: 1px solid transparent; "
                       "border-radius: 3px; padding: 0px; background: transparent; }"
                       "QPushButton:pressed, QToolButton:pressed { color: %1; }"
                       "QPushButton:focus, QToolButton:focus { border-color: palette(highlight); }"
                       "QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(textColor(Tone::secondary).name(QColor::HexArgb)));
    takesKeyboardFocus(button);
}

void takesKeyboardFocus(QWidget* widget) {
    // Reached with Tab, where the ring shows; a click acts without moving the focus, as on
    // other desktops' panels.
    widget->setFocusPolicy(Qt::TabFocus);
}

} // namespace Typography

// Spinner

namespace {
constexpr int spinnerSize = 14;
constexpr int spinnerStep = 30; // degrees per frame
} // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(spinnerSize, spinnerSize);
    setAccessibleName(QStringLiteral("In progress"));
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + spinnerStep) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFrame(painter, QRectF(rect()), m_angle, palette());
}

void Spinner::paintFrame(QPainter& painter, const QRectF& box, int angle, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = box.adjusted(1.5, 1.5, -1.5, -1.5);
    QColor faint = palette.color(QPalette::WindowText);
    faint.setAlphaF(0.12f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(faint, 2));
    painter.drawEllipse(ring);
    QPen arc(Typography::textColor(Typography::Tone::secondary, palette), 2);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts angles counter-clockwise in sixteenths of a degree; turn clockwise.
    painter.drawArc(ring, -angle * 16, 100 * 16);
    painter.restore();
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}

// ElidedLabel

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    m_mode = mode;
    update();
}

QString ElidedLabel::displayedText() const {
    return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const {
    // Rounded up: a width rounded to the nearest pixel can be a fraction short of the text's,
    // and the text would then be elided at its own size hint.
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text)));
    return {width, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {std::min(metrics.horizontalAdvance(m_text), metrics.horizontalAdvance(QChar(0x2026))),
            metrics.height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Unclipped: the widget is one line tall, and a low underscore may reach past it.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, displayedText());
}

// ClampedLabel

ClampedLabel::ClampedLabel(int maximumLines, QWidget* parent)
    : QLabel(parent), m_maximumLines(maximumLines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Selectable with the pointer and copied with Ctrl+C, without a caret in a text nobody
    // types into.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void ClampedLabel::setFullText(const QString& text) {
    m_fullText = text;
    clamp();
}

void ClampedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        clamp();
}

void ClampedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        clamp();
}

QString ClampedLabel::textToCopy() const {
    if (!hasSelectedText())
        return m_fullText;
    const bool cut = QLabel::text() != m_fullText;
    if (cut && selectionStart() + selectedText().size() >= QLabel::text().size())
        return m_fullText;
    return selectedText();
}

void ClampedLabel::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        QGuiApplication::clipboard()->setText(textToCopy());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClampedLabel::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(textToCopy()); });
    menu->popup(event->globalPos());
    event->accept();
}

void ClampedLabel::clamp() {
    const int width = contentsRect().width();
    QString shown = m_fullText;
    bool cut = false;
    if (width > 0) {
        // Break the lines here, breaking long words too, and hand the label finished lines: its
        // own wrapping would keep an unbreakable word whole and push the panel wider.
        QString laidOut = m_fullText;
        laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(laidOut, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QList<int> starts;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (starts.size() == m_maximumLines) {
                cut = true;
                break;
            }
            starts << line.textStart();
        }
        layout.endLayout();
        starts << int(laidOut.size());
        QStringList lines;
        for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
            // The last shown line of a cut text runs to the end, to be shortened below.
            lines << laidOut.mid(starts[i], starts[i + 1] - starts[i])
                         .replace(QChar::LineSeparator, QLatin1Char(' '))
                         .trimmed();
        }
        if (cut) {
            // Keep the ellipsis even when what is left would fit on its own.
            const QString ellipsis(QChar(0x2026));
            QString last =
                QFontMetrics(font()).elidedText(lines.last() + ellipsis, Qt::ElideRight, width);
            if (!last.endsWith(ellipsis))
                last += ellipsis;
            lines.last() = last;
        }
        shown = lines.join(QLatin1Char('\n'));
    }
    setToolTip(cut ? m_fullText : QString());
    if (shown != QLabel::text())
        QLabel::setText(shown);
}
