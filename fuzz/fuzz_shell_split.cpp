// The runner's command line splitting, and a round trip: words quoted and joined split back
// into the same words.
#include "FuzzCheck.h"
#include "core/ShellSplit.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace {

// Single-quotes word, ending and reopening the quote around each quote character inside. The
// positions of the quotes and backslashes added go to syntax.
QString quoted(const QString& word, QString& line, std::vector<qsizetype>& syntax) {
    const auto add = [&](char16_t c) {
        syntax.push_back(line.size());
        line += QChar(c);
    };
    add(u'\'');
    for (const QChar c : word) {
        if (c == u'\'') {
            add(u'\'');
            add(u'\\');
            add(u'\'');
            add(u'\'');
        } else {
            line += c;
        }
    }
    add(u'\'');
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QStringList words = shellSplit(text);
    (void)shellSplit(fuzzUtf16(data, size));
    (void)runnerArguments(text, QStringLiteral("dev"), QStringLiteral("eu-west-1"));
    FUZZ_CHECK(trimmedCommandLine(text).size() <= text.size(), text);

    // The input's own words (split at newlines) as one quoted line.
    const QStringList pieces = text.split(u'\n');
    QString line;
    std::vector<qsizetype> syntax;
    for (const QString& piece : pieces) {
        if (!line.isEmpty()) {
            syntax.push_back(line.size());
            line += u' ';
        }
        quoted(piece, line, syntax);
    }
    // The splitter works on user-perceived characters: a quote that a combining mark joins is
    // text, not a quote, so the round trip only holds where every added character stands alone.
    QTextBoundaryFinder bounds(QTextBoundaryFinder::Grapheme, line);
    for (const qsizetype at : syntax) {
        bounds.setPosition(at);
        if (!bounds.isAtBoundary())
            return 0;
        bounds.setPosition(at + 1);
        if (!bounds.isAtBoundary())
            return 0;
    }
    FUZZ_CHECK(shellSplit(line) == pieces, line);
    return 0;
}
