#pragma once

#include "terminal/TerminalDelegate.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <functional>

class QSettings;
class QWidget;
class SessionTerminalView;

// Decides which requests of the remote side reach this computer: web links open, the bell
// beeps, keystrokes and size changes pass; the clipboard, titles and directories stay untouched.
class GuardedTerminalDelegate final : public TerminalDelegate {
    Q_DECLARE_TR_FUNCTIONS(GuardedTerminalDelegate)

public:
    // Opens a link with the default handler; QDesktopServices::openUrl unless replaced.
    using Opener = std::function<void(const QUrl&)>;
    // The system beep; QApplication::beep unless replaced.
    using Beeper = std::function<void()>;
    // Asks before a paste of several lines runs them in the root shell; askToPaste with the
    // user's settings unless replaced.
    using PasteConfirmer = std::function<bool(QWidget* parent, const QString& text, int lines)>;

    explicit GuardedTerminalDelegate(SessionTerminalView& view, Opener opener = {},
                                     Beeper beeper = {}, PasteConfirmer confirmer = {});

    // "Paste 14 lines into the root shell?" with the first lines shown, unless settings say not
    // to ask, which a tick in the question sets; true to paste.
    static bool askToPaste(QWidget* parent, const QString& text, int lines, QSettings& settings);
    static constexpr const char* askToPasteKey = "terminal/askBeforePastingLines";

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
    bool confirmPaste(TerminalView& view, const QString& text, int lines) override;

private:
    SessionTerminalView& m_view;
    Opener m_opener;
    Beeper m_beeper;
    PasteConfirmer m_confirmer;
};
