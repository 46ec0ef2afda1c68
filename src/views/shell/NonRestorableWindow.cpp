/*
 * An empty zero-sized widget, lowered, taking no mouse input or focus.
 */
#include "views/shell/NonRestorableWindow.h"

NonRestorableWindow::NonRestorableWindow(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
    lower();
}
