#pragma once

#include <QBoxLayout>
#include <QLabel>
#include <QString>
#include <QWidget>

// The few building blocks every view repeats: tight boxes and plain-text labels.
namespace Layouts {

// A horizontal box filling owner edge to edge; insets are the caller's.
inline QHBoxLayout* row(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

inline QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Text from the tool or the user is never read as markup.
inline QLabel* label(const QString& text, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setTextFormat(Qt::PlainText);
    return result;
}

} // namespace Layouts
