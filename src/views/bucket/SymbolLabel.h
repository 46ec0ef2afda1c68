#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// A symbol followed by plain text, both in one colour: status and error lines.
class SymbolLabel final : public QWidget {
    Q_OBJECT

public:
    explicit SymbolLabel(QWidget* parent = nullptr);

    // color is also the text's, unless textColor says otherwise.
    void setSymbol(const QString& symbol, const QColor& color);
    void setText(const QString& text);
    [[nodiscard]] QString text() const;
    void setTextColor(const QColor& color);
    // Error text the user may want to copy.
    void setSelectable(bool selectable);
    void setWordWrap(bool wrap);
    [[nodiscard]] QLabel* textLabel() const noexcept { return m_text; }

private:
    QLabel* m_symbol;
    QLabel* m_text;
    QString m_symbolName;
    QColor m_color;
};
