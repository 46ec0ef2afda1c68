#pragma once

#include "terminal/TerminalDelegate.h"

#include <QUrl>

#include <functional>

class SessionTerminalView;

// Decides which requests of the remote side reach this computer: web links open, the bell
// beeps, keystrokes and size changes pass; the clipboard, titles and directories stay untouched.
class GuardedTerminalDelegate final : public TerminalDelegate {
public:
    // Opens a link with the default handler; QDesktopServices::openUrl unless replaced.
    using Opener = std::function<void(const QUrl&)>;
    // The system beep; QApplication::beep unless replaced.
    using Beeper = std::function<void()>;

    explicit GuardedTerminalDelegate(SessionTerminalView& view, Opener opener = {},
                                     Beeper beeper = {});

    // Only http and https links are opened; mail, files, scripts and anything that is no URL
    // are not.
    [[nodiscard]] static bool isOpenable(const QUrl& url);

    void sizeChanged(TerminalView& view, int columns, int rows) override;
    void titleChanged(TerminalView& view, const QString& title) override;
    void directoryChanged(TerminalView& view, const QString& directory) override;
    void send(TerminalView& view, QByteArrayView data) override;
    void openLink(TerminalView& view, const QString& link, const QString& params) override;
    void bell(TerminalView& view) override;
    void clipboardCopy(TerminalView& view, QByteArrayView content) override;

private:
    SessionTerminalView& m_view;
    Opener m_opener;
    Beeper m_beeper;
};
