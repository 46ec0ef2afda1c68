#include "core/RunnerOutput.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// Where the text ends after limit user-perceived characters, or -1 when it has no more.
qsizetype cutPosition(const QString& text, qsizetype limit) {
    // Every character takes at least one UTF-16 unit, so a short text needs no counting.
    if (text.size() <= limit)
        return -1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype count = 0; count < limit; ++count) {
        position = finder.toNextBoundary();
        if (position == -1 || position == text.size())
            return -1;
    }
    return position;
}

} // namespace

QString RunnerOutput::displayText(const CLIResult& result) {
    QStringList parts;
    for (QString part : {result.stdoutString(), result.stderrString()})
        if (!part.isEmpty())
            parts << std::move(part);
    QString text = parts.join(u'\n');
    const qsizetype cut = cutPosition(text, maximumLength);
    if (cut == -1)
        return text;
    text.truncate(cut);
    text += QStringLiteral("\n… (truncated)");
    return text;
}
