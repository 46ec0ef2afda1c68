/*
 * Answers a terminal's requests for a SessionTerminalView. Size changes and typed data go to the
 * child process through the view; links pass isOpenable before reaching the opener; the bell goes
 * to the beeper; multi-line pastes go to the confirmer. Clipboard, title and directory requests
 * are dropped. The constructor fills each empty function with a system default, and askToPaste
 * shows a preview dialog whose "Don't ask again" is stored in QSettings.
 */
#include "views/shell/GuardedTerminalDelegate.h"

#include "views/shell/SessionTerminalView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Lines of the paste shown in the question.
constexpr int previewLines = 4;
// A longer line is cut to 71 characters plus "…", so no preview line exceeds 72.
constexpr int previewWidth = 72;

} // namespace

GuardedTerminalDelegate::GuardedTerminalDelegate(SessionTerminalView& view, Opener opener,
                                                 Beeper beeper, PasteConfirmer confirmer)
    : m_view(view)
    , m_opener(std::move(opener))
    , m_beeper(std::move(beeper))
    , m_confirmer(std::move(confirmer)) {
    // Empty functions are replaced, so the handlers below can always call them.
    if (!m_opener)
        m_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!m_beeper)
        m_beeper = [] { QApplication::beep(); };
    if (!m_confirmer) {
        m_confirmer = [](QWidget* parent, const QString& text, int lines) {
            QSettings settings;
            return askToPaste(parent, text, lines, settings);
        };
    }
}

bool GuardedTerminalDelegate::askToPaste(QWidget* parent, const QString& text, int lines,
                                         QSettings& settings) {
    // A missing key counts as true and the question is asked; false, stored by an earlier tick,
    // pastes without asking.
    if (!settings.value(QLatin1StringView(askToPasteKey), true).toBool())
        return true;
    QStringList shown;
    // CRLF is folded before lone CR; the other order would turn "a\r\nb" into three lines.
    QStringList all = QString(text).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').split(u'\n');
    // A paste ending in a newline would otherwise preview a blank last line: "ls\n" gives ["ls"].
    // A single empty line is kept.
    if (all.size() > 1 && all.back().isEmpty())
        all.removeLast();
    for (const QString& line : all) {
        // Example: six lines show the first four and then "…"; exactly four lines end the loop
        // before this check, so no ellipsis is added.
        if (shown.size() == previewLines) {
            shown.append(u"\u2026"_s);
            break;
        }
        shown.append(line.size() > previewWidth ? line.first(previewWidth - 1) + u"\u2026"_s
                                                : line);
    }
    // The count in the question is the caller's lines, not the preview's length.
    QMessageBox box(QMessageBox::Question, tr("Paste"),
                    tr("Paste %n lines into the root shell?", nullptr, lines),
                    QMessageBox::NoButton, parent);
    // Plain text, so the paste shows as it is and never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(tr("Each line runs as a command as it arrives:") + u"\n\n"_s +
                           shown.join(u'\n'));
    QPushButton* paste = box.addButton(tr("Paste"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Enter cancels rather than pastes.
    box.setDefaultButton(cancel);
    auto* dontAsk = new QCheckBox(tr("Don't ask again"), &box);
    box.setCheckBox(dontAsk);
    box.exec();
    // Escape or closing the window leaves clickedButton other than paste. The checkbox is saved
    // only on Paste.
    if (box.clickedButton() != paste)
        return false;
    if (dontAsk->isChecked())
        settings.setValue(QLatin1StringView(askToPasteKey), false);
    return true;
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

bool GuardedTerminalDelegate::confirmPaste(TerminalView&, const QString& text, int lines) {
    // The view parents the question.
    return m_confirmer(&m_view, text, lines);
}

// The remote side never writes to this computer's clipboard.
void GuardedTerminalDelegate::clipboardCopy(TerminalView&, QByteArrayView) {}
