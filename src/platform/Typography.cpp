#include "platform/Typography.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QStringList>
#include <QTextLayout>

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

QColor byBackground(const QColor& light, const QColor& dark) {
    return isDark(QGuiApplication::palette()) ? dark : light;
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
    QColor color = palette.color(QPalette::WindowText);
    switch (tone) {
    case Tone::primary:
        break;
    case Tone::secondary:
        color.setAlphaF(color.alphaF() * 0.55f);
        break;
    case Tone::tertiary:
        color.setAlphaF(color.alphaF() * 0.32f);
        break;
    }
    return color;
}

QColor textColor(Tone tone) {
    return textColor(tone, QGuiApplication::palette());
}

QColor green() {
    return byBackground(QColor(0x28, 0xa7, 0x45), QColor(0x30, 0xd1, 0x58));
}

QColor orange() {
    return byBackground(QColor(0xf0, 0x8c, 0x00), QColor(0xff, 0x9f, 0x0a));
}

QColor red() {
    return byBackground(QColor(0xff, 0x3b, 0x30), QColor(0xff, 0x45, 0x3a));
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
                       "QPushButton:pressed { background: %2; }")
            .arg(edge.name(QColor::HexArgb), pressed.name(QColor::HexArgb)));
}

void makeProminent(QAbstractButton* button) {
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); "
        "border: 1px solid palette(highlight); border-radius: 5px; padding: 2px 10px; }"
        "QPushButton:pressed { background: palette(dark); border-color: palette(dark); }"));
}

void makeBorderless(QAbstractButton* button) {
    button->setStyleSheet(QStringLiteral("QPushButton, QToolButton { border: none; padding: 0px; "
                                         "background: transparent; }"
                                         "QPushButton:pressed, QToolButton:pressed { color: %1; }"
                                         "QToolButton::menu-indicator { image: none; width: 0px; }")
                              .arg(textColor(Tone::secondary).name(QColor::HexArgb)));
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
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, displayedText());
}

// ClampedLabel

ClampedLabel::ClampedLabel(int maximumLines, QWidget* parent)
    : QLabel(parent), m_maximumLines(maximumLines) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
