/*
 * Shows an optional symbol icon beside a text label in one row. setSymbol remembers the last
 * symbol name and colour and skips the pixmap work when neither has changed; an empty name hides
 * the icon. The icon's side is the text font's line height, so the symbol always matches one line
 * of text.
 */
#include "views/bucket/SymbolLabel.h"

#include "platform/Icons.h"
#include "platform/Layouts.h"
#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QLabel>

SymbolLabel::SymbolLabel(QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_text(Layouts::label(QString(), this)) {
    auto* layout = Layouts::row(this, 5);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1);
    m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void SymbolLabel::setSymbol(const QString& symbol, const QColor& color) {
    // Repeated calls with the same symbol and colour render no new pixmap.
    if (symbol == m_symbolName && color == m_color)
        return;
    m_symbolName = symbol;
    m_color = color;
    // The empty name is still stored first, so a later call with the same empty name returns
    // early.
    m_symbol->setVisible(!symbol.isEmpty());
    if (symbol.isEmpty())
        return;
    // The fixed size keeps the layout from stretching the icon beyond one text line.
    const int side = QFontMetrics(m_text->font()).height();
    m_symbol->setPixmap(Icons::symbol(symbol, color).pixmap(side, side));
    m_symbol->setFixedSize(side, side);
}

void SymbolLabel::setText(const QString& text) {
    if (m_text->text() != text)
        m_text->setText(text);
}

QString SymbolLabel::text() const {
    return m_text->text();
}

void SymbolLabel::setTextColor(const QColor& color) {
    Typography::setForeground(m_text, color);
}

void SymbolLabel::setSelectable(bool selectable) {
    m_text->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

void SymbolLabel::setWordWrap(bool wrap) {
    m_text->setWordWrap(wrap);
    // Beside the first of several lines, not their middle.
    layout()->setAlignment(m_symbol, wrap ? Qt::AlignTop : Qt::AlignVCenter);
}
