#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QPalette>
#include <QString>
#include <QTimer>
#include <QWidget>

class QAbstractButton;

// The text styles and colours every view draws with, so sizes and tones stay consistent. Sizes
// follow the system font: body is the system size, the rest keep their proportion to it.
namespace Typography {

enum class TextStyle {
    largeTitle,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    caption,
    caption2,
};

// How strongly text stands out: secondary and tertiary are the text colour, fainter.
enum class Tone { primary, secondary, tertiary };

// headline is semibold unless a weight is given; every other style is regular.
[[nodiscard]] QFont font(TextStyle style);
[[nodiscard]] QFont font(TextStyle style, QFont::Weight weight);

// font itself when its digits already share one width, else the fixed-pitch system font at the
// same size, so columns of numbers do not jitter.
[[nodiscard]] QFont tabularDigits(const QFont& font);

// Opaque, and readable at 4.5:1 or better on the palette's window and base colours.
[[nodiscard]] QColor textColor(Tone tone, const QPalette& palette);
[[nodiscard]] QColor textColor(Tone tone);

// The system status colours, darkened on light backgrounds and lightened on dark ones until
// text in them reads at 4.5:1 or better on the palette's window and base colours.
[[nodiscard]] QColor green(const QPalette& palette);
[[nodiscard]] QColor orange(const QPalette& palette);
[[nodiscard]] QColor red(const QPalette& palette);
[[nodiscard]] QColor green();
[[nodiscard]] QColor orange();
[[nodiscard]] QColor red();

// The least contrast text must keep against its background.
inline constexpr double minimumContrast = 4.5;

// The contrast ratio of two colours as accessibility guidelines define it, from 1 (the same
// luminance) to 21 (black on white). Both are taken as opaque.
[[nodiscard]] double contrastRatio(const QColor& first, const QColor& second);
// color drawn over background, as one opaque colour.
[[nodiscard]] QColor composed(const QColor& color, const QColor& background);
// color, moved towards black on light backgrounds and towards white on dark ones just far
// enough to reach ratio against each of backgrounds.
[[nodiscard]] QColor legible(const QColor& color, const QList<QColor>& backgrounds,
                             double ratio = minimumContrast);

// Long tooltips broken into lines of at most width pixels in the tooltip font, so they never
// stretch across the panel; short ones come back as they are.
inline constexpr int toolTipWidth = 360;
[[nodiscard]] QString wrappedToolTip(const QString& text, int width = toolTipWidth);

// Gives widget the style's font and draws its text in colour.
void apply(QWidget* widget, TextStyle style, Tone tone = Tone::primary);
void apply(QWidget* widget, TextStyle style, QFont::Weight weight, Tone tone = Tone::primary);
void setForeground(QWidget* widget, const QColor& color);

// An ordinary push button, as small as its title allows.
void makeBordered(QAbstractButton* button);
// The one call-to-action of a block: filled with the accent colour.
void makeProminent(QAbstractButton* button);
// Just the label or symbol, no bezel and no padding, so it lines up with the text around it.
void makeBorderless(QAbstractButton* button);
// Focus by Tab only: a ring shows where the keyboard is, never after a click.
void takesKeyboardFocus(QWidget* widget);

} // namespace Typography

// A small indeterminate progress mark. It only animates while shown.
class Spinner final : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(QWidget* parent = nullptr);

    [[nodiscard]] bool isSpinning() const { return m_timer.isActive(); }

    // One frame of the spinner in box, turned by angle degrees, for views that draw rows.
    static void paintFrame(QPainter& painter, const QRectF& box, int angle,
                           const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

// One line of text that gives up its middle, not its ends, when it does not fit: paths and role
// names are told apart by their start and their end. Names told apart by their start may give up
// their tail instead.
class ElidedLabel final : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }
    void setElideMode(Qt::TextElideMode mode);
    // The text as drawn at the current width.
    [[nodiscard]] QString displayedText() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
};

// Wrapped, selectable plain text cut to a number of lines, the last one ending in "…". The whole
// text is the tooltip once anything is cut, and copying gives the whole text, not the cut one.
class ClampedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ClampedLabel(int maximumLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    [[nodiscard]] const QString& fullText() const { return m_fullText; }
    // What Copy puts on the clipboard: the selection, unless nothing is selected or the
    // selection runs into the cut, which give the whole text.
    [[nodiscard]] QString textToCopy() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void clamp();

    int m_maximumLines;
    QString m_fullText;
};
