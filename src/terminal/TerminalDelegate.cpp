/*
 * Default answers to a view's requests: resizing and sending go back to the view's own child,
 * confirmPaste lets every paste through, and every other request is ignored.
 */
#include "terminal/TerminalDelegate.h"

#include "terminal/TerminalView.h"

void TerminalDelegate::sizeChanged(TerminalView& view, int columns, int rows) {
    view.resizeChild(columns, rows);
}

void TerminalDelegate::titleChanged(TerminalView&, const QString&) {}

void TerminalDelegate::directoryChanged(TerminalView&, const QString&) {}

void TerminalDelegate::send(TerminalView& view, QByteArrayView data) {
    view.writeToChild(data);
}

void TerminalDelegate::openLink(TerminalView&, const QString&, const QString&) {}

void TerminalDelegate::bell(TerminalView&) {}

void TerminalDelegate::clipboardCopy(TerminalView&, QByteArrayView) {}

bool TerminalDelegate::confirmPaste(TerminalView&, const QString&, int) {
    return true;
}
