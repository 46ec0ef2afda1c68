/*
 * Shows an orange warning triangle beside a message in the caption font, clamped to four lines.
 * text() returns the full text held by the clamped label, not the part it shows.
 */
#include "views/common/SectionErrorLine.h"

#include "platform/Icons.h"
#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QLabel>

SectionErrorLine::SectionErrorLine(QWidget* parent)
    : QWidget(parent), m_text(new ClampedLabel(4, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    const QFont caption = Typography::font(Typography::TextStyle::caption);
    // The triangle is one caption line high and aligned to the top, so it sits beside the first
    // line of wrapped text.
    const int side = QFontMetrics(caption).height();
    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        Icons::symbol(QStringLiteral("exclamationmark.triangle"), Typography::orange())
            .pixmap(side, side));
    layout->addWidget(symbol, 0, Qt::AlignTop);
    m_text->setFont(caption);
    Typography::setForeground(m_text, Typography::orange());
    layout->addWidget(m_text, 1);
}

const QString& SectionErrorLine::text() const {
    return m_text->fullText();
}

void SectionErrorLine::setText(const QString& text) {
    // An unchanged text is not set again.
    if (text != m_text->fullText())
        m_text->setFullText(text);
}
