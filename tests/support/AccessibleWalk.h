#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace accessible {

namespace detail {

inline QString describe(QAccessibleInterface* node) {
    QString what = QString::number(int(node->role()), 16);
    if (const QObject* object = node->object()) {
        what = QString::fromLatin1(object->metaObject()->className());
        if (!object->objectName().isEmpty())
            what += u'#' + object->objectName();
        // A bare widget says little; where it sits says more.
        if (const QObject* parent = object->parent())
            what += u" in " + QString::fromLatin1(parent->metaObject()->className());
    }
    const QString shown = node->text(QAccessible::Value);
    return shown.isEmpty() ? what : what + u" \"" + shown + u'"';
}

// Item views can hold thousands of rows; the first ones show whether rows are named.
constexpr int childrenLookedAt = 40;

inline void walk(QAccessibleInterface* node, QStringList& unnamed, int depth) {
    if (!node || !node->isValid() || depth > 40)
        return;
    const QAccessible::State state = node->state();
    if (state.invisible || state.offscreen)
        return;
    if (state.focusable && !state.disabled && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(node);
    const int count = std::min(node->childCount(), childrenLookedAt);
    for (int index = 0; index < count; ++index)
        walk(node->child(index), unnamed, depth + 1);
}

} // namespace detail

// The controls under root, shown and enabled, that take focus but give an assistive technology
// no name to read out. Empty when every one has a name.
inline QStringList unnamedFocusableControls(QWidget* root) {
    QStringList unnamed;
    detail::walk(QAccessible::queryAccessibleInterface(root), unnamed, 0);
    return unnamed;
}

} // namespace accessible
