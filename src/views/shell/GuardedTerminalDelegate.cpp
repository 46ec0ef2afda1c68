#include "views/shell/GuardedTerminalDelegate.h"

#include "views/shell/SessionTerminalView.h"

#include <QApplication>
#include <QDesktopServices>

#include <utility>

GuardedTerminalDelegate::GuardedTerminalDelegate(SessionTerminalView& view, Opener opener,
                                                 Beeper beeper)
    : m_view(view), m_opener(std::move(opener)), m_beeper(std::move(beeper)) {
    if (!m_opener)
        m_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!m_beeper)
        m_beeper = [] { QApplication::beep(); };
}

bool GuardedTerminalDelegate::isOpenable(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

void GuardedTerminalDelegate::sizeChanged(TerminalView&, int columns, int rows) {
    m_view.resizeChild(columns, rows);
}

// No observer of titles or directories is set: the window title stays the instance's.
void GuardedTerminalDelegate::titleChanged(TerminalView&, const QString&) {}

void GuardedTerminalDelegate::directoryChanged(TerminalView&, const QString&) {}

void GuardedTerminalDelegate::send(TerminalView&, QByteArrayView data) {
    m_view.writeToChild(data);
}

void GuardedTerminalDelegate::openLink(TerminalView&, const QString& link, const QString&) {
    // Strict parsing: text that is no well-formed URL is not guessed into one.
    const QUrl url(link, QUrl::StrictMode);
    if (isOpenable(url))
        m_opener(url);
}

void GuardedTerminalDelegate::bell(TerminalView&) {
    m_beeper();
}

// The remote side never writes to this computer's clipboard.
void GuardedTerminalDelegate::clipboardCopy(TerminalView&, QByteArrayView) {}
