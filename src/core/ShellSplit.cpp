/*
 * Splits a typed command line into words, trims its outer blanks, builds the runner's argument
 * list and quotes one argument back as a shell word. shellSplit first cuts the line into grapheme
 * clusters, then walks them through a quote state (none, single, double). A quote or backslash
 * therefore only counts when it stands alone as a cluster.
 */
#include "core/ShellSplit.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

// The views point into text, so they are valid only while it lives; shellSplit keeps its line for
// the whole walk. The size check skips empty slices, and empty text gives no clusters.
std::vector<QStringView> graphemes(const QString& text) {
    std::vector<QStringView> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start)
            clusters.push_back(QStringView(text).sliced(start, end - start));
        start = end;
    }
    return clusters;
}

// A quote with a combining accent forms a two-unit cluster, so it fails this test and counts as an
// ordinary character.
bool is(QStringView cluster, char16_t c) {
    return cluster.size() == 1 && cluster.front() == c;
}

// A cluster is whitespace when its first code point is, so "\r\n" counts as one blank.
bool isWhitespace(QStringView cluster) {
    // A leading surrogate pair is tested as its full code point, not as its high half.
    const char32_t first = cluster.front().isHighSurrogate() && cluster.size() > 1
                               ? QChar::surrogateToUcs4(cluster[0], cluster[1])
                               : char32_t(cluster.front().unicode());
    return QChar::isSpace(first);
}

// The characters a backslash still escapes inside double quotes.
bool escapableInDoubleQuotes(QStringView cluster) {
    return is(cluster, u'$') || is(cluster, u'`') || is(cluster, u'"') || is(cluster, u'\\') ||
           is(cluster, u'\n');
}

bool setsOption(const QStringList& args, const QString& option) {
    const QString withValue = option + u'=';
    return std::ranges::any_of(
        args, [&](const QString& arg) { return arg == option || arg.startsWith(withValue); });
}

} // namespace

QStringList shellSplit(const QString& line) {
    enum class Quote { none, single, double_ };
    const std::vector<QStringView> clusters = graphemes(line);
    QStringList result;
    QString token;
    bool started = false; // a token has begun, even an empty one ("")
    Quote quote = Quote::none;

    // Single quotes come first because inside them even a backslash is literal until the closing
    // quote.
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const QStringView c = clusters[i];
        if (quote == Quote::single) {
            if (is(c, u'\''))
                quote = Quote::none;
            else
                token += c;
            continue;
        }
        if (is(c, u'\\') && i + 1 < clusters.size()) {
            const QStringView next = clusters[i + 1];
            if (quote == Quote::none) {
                token += next;
                started = true;
                ++i;
                continue;
            }
            // Example: inside double quotes \" gives " while \n keeps both characters.
            if (escapableInDoubleQuotes(next)) {
                token += next;
                ++i;
                continue;
            }
            // Any other backslash in double quotes stays, and the next character counts as usual.
            token += c;
            continue;
        }
        if (quote == Quote::double_) {
            if (is(c, u'"'))
                quote = Quote::none;
            else
                token += c;
            continue;
        }
        // An opening quote starts a token, so '' yields an empty argument.
        if (is(c, u'\'') || is(c, u'"')) {
            quote = is(c, u'\'') ? Quote::single : Quote::double_;
            started = true;
        } else if (isWhitespace(c)) {
            if (started) {
                result << token;
                token.clear();
                started = false;
            }
        } else {
            token += c;
            started = true;
        }
    }
    // The text of an unterminated quote is still emitted here.
    if (started)
        result << token;
    return result;
}

// Only spaces and tabs are stripped, unlike QString::trimmed. An all-blank line gives an empty
// string.
QString trimmedCommandLine(const QString& line) {
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isBlank(line[start]))
        ++start;
    while (end > start && isBlank(line[end - 1]))
        --end;
    return line.sliced(start, end - start);
}

// Example: "aws s3 ls --region=eu-west-1" with profile dev gives s3, ls, --region=eu-west-1,
// --profile, dev.
QStringList runnerArguments(const QString& command, const QString& profile, const QString& region) {
    QStringList args = shellSplit(command);
    // Only the bare word: a path to some other tool, or "AWS", is the user's to pass on.
    if (!args.isEmpty() && args.first() == QStringLiteral("aws"))
        args.removeFirst();
    if (!setsOption(args, QStringLiteral("--profile")))
        args << QStringLiteral("--profile") << profile;
    if (!setsOption(args, QStringLiteral("--region")))
        args << QStringLiteral("--region") << region;
    return args;
}

QString shellWord(const QString& argument) {
    const auto plain = [](QChar c) {
        return c.isLetterOrNumber() || QStringView(u"_@%+=:,./-").contains(c);
    };
    // An empty argument falls through to quoting and becomes '', so it stays one word.
    if (!argument.isEmpty() && std::all_of(argument.begin(), argument.end(), plain))
        return argument;
    QString inner = argument;
    // Each single quote closes the quoting, adds an escaped quote and reopens, so it's becomes
    // 'it'\''s'.
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}
