#include "views/common/WindowPlaceholder.h"

#include "platform/Typography.h"

#include <QLabel>
#include <QVBoxLayout>

WindowPlaceholder::WindowPlaceholder(const QString& text, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(text, this)) {
    // Padding lives in the layout: style sheets elsewhere in the app reset a label's margins.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    Typography::apply(m_label, Typography::TextStyle::body, Typography::Tone::secondary);
    layout->addWidget(m_label);
}

QString WindowPlaceholder::text() const {
    return m_label->text();
}
