/*
 * Filters tooltip events for the whole application. For widgets at or under root whose text
 * Typography::wrappedToolTip changes, it shows the wrapped text itself and consumes the event;
 * every other tooltip passes on untouched.
 */
#include "views/common/ToolTipWrapper.h"

#include "platform/Typography.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

// Parented to root, so it is deleted with root; the QPointer still guards any event that arrives
// after root is gone.
ToolTipWrapper::ToolTipWrapper(QWidget* root) : QObject(root), m_root(root) {
    QApplication::instance()->installEventFilter(this);
}

bool ToolTipWrapper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType() || !m_root)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != m_root && !m_root->isAncestorOf(widget))
        return false;
    const QString text = widget->toolTip();
    const QString wrapped = Typography::wrappedToolTip(text);
    // Short tooltips, and views that answer tooltips themselves, go the usual way.
    if (text.isEmpty() || wrapped == text)
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), wrapped, widget, widget->rect(),
                       widget->toolTipDuration());
    // Returning true stops Qt from also showing the original single-line text.
    return true;
}
