#pragma once

#include <QByteArrayView>
#include <QString>

class TerminalView;

// Requests from the terminal. The view holds a non-owning pointer; the defaults below are what a
// view without a delegate does.
class TerminalDelegate {
public:
    virtual ~TerminalDelegate() = default;
    // Default: view.resizeChild(columns, rows).
    virtual void sizeChanged(TerminalView& view, int columns, int rows);
    virtual void titleChanged(TerminalView& view, const QString& title);
    virtual void directoryChanged(TerminalView& view, const QString& directory);
    // Default: view.writeToChild(data).
    virtual void send(TerminalView& view, QByteArrayView data);
    virtual void openLink(TerminalView& view, const QString& link, const QString& params);
    virtual void bell(TerminalView& view);
    // A paste of several lines (lines of them, text as the user copied it) into a program that
    // did not ask for bracketed paste, where each line break runs what came before it; false
    // leaves it unpasted. Default: true.
    virtual bool confirmPaste(TerminalView& view, const QString& text, int lines);
    // Content the remote side asked to put on the clipboard; never applied by the view itself.
    virtual void clipboardCopy(TerminalView& view, QByteArrayView content);
};
