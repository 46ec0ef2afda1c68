#include "core/ConfigEdit.h"

#include "core/ProfileNames.h"

#include <QCryptographicHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace ConfigEdit {

namespace {

constexpr qsizetype maximumSize = 4 * 1024 * 1024;

// One line of the file: where it starts, its text without the line break, and where the next
// line starts.
struct Line {
    qsizetype start = 0;
    QByteArrayView text;
    qsizetype end = 0;
};

QList<Line> splitLines(const QByteArray& bytes) {
    QList<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        qsizetype stop = newline < 0 ? bytes.size() : newline;
        // Only a CR before the LF belongs to the line break; one at the very end is a lone CR.
        if (newline >= 0 && stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.append({start, QByteArrayView(bytes).sliced(start, stop - start), end});
        start = end;
    }
    return lines;
}

constexpr bool isBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text) noexcept {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

QByteArray lineBreak(const QByteArray& config) {
    const qsizetype newline = config.indexOf('\n');
    return newline > 0 && config[newline - 1] == '\r' ? "\r\n"_ba : "\n"_ba;
}

QList<std::pair<QByteArray, QString>> settings(const SsoProfile& profile) {
    QList<std::pair<QByteArray, QString>> lines;
    if (!profile.session.isEmpty()) {
        lines.append({"sso_session"_ba, profile.session});
    } else {
        lines.append({"sso_start_url"_ba, profile.startURL});
        lines.append({"sso_region"_ba, profile.ssoRegion});
    }
    lines.append({"sso_account_id"_ba, profile.accountId});
    lines.append({"sso_role_name"_ba, profile.roleName});
    if (!profile.region.isEmpty())
        lines.append({"region"_ba, profile.region});
    return lines;
}

// The marker's stamp of a section: its header and settings lines, whatever the line breaks.
QByteArray stamp(const QList<QByteArrayView>& lines) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArrayView line : lines) {
        hash.addData(line);
        hash.addData("\n");
    }
    return hash.result().toHex().first(12);
}

// The marker line above a section: the fixed words and the section's stamp.
QByteArray markerLine(const QList<QByteArrayView>& lines) {
    return marker() + " " + stamp(lines);
}

// An added block: the marker line's index and one past its last setting.
struct Block {
    QString name;
    qsizetype first = 0;
    qsizetype last = 0; // exclusive
};

QList<Block> addedBlocks(const QList<Line>& lines) {
    QList<Block> blocks;
    const QByteArray header = "[profile ";
    const QByteArray prefix = marker() + " ";
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].text.startsWith(prefix))
            continue;
        const QByteArrayView head = lines[i + 1].text;
        if (!head.startsWith(header) || !head.endsWith("]"))
            continue;
        const QString name =
            QString::fromUtf8(head.sliced(header.size(), head.size() - header.size() - 1));
        if (!ProfileNames::isValid(name))
            continue;
        // The section runs to the next blank line, header, comment or the end; its stamp must
        // still be the one written, so a section edited by hand is never taken for ours.
        QList<QByteArrayView> section{head};
        qsizetype next = i + 2;
        for (; next < lines.size(); ++next) {
            const QByteArrayView text = lines[next].text;
            if (trimmed(text).isEmpty() || text.startsWith('[') || text.startsWith('#') ||
                text.startsWith(';'))
                break;
            section.append(text);
        }
        if (lines[i].text == markerLine(section))
            blocks.append({name, i, next});
    }
    // A section repeated elsewhere in the file would lose settings with the block.
    QHash<QString, int> headers;
    for (const Line& line : lines) {
        const QByteArrayView text = trimmed(line.text);
        if (text.startsWith('[') && text.endsWith("]"))
            ++headers[QString::fromUtf8(trimmed(text.sliced(1, text.size() - 2)))];
    }
    blocks.removeIf(
        [&](const Block& block) { return headers.value(u"profile "_s + block.name) != 1; });
    return blocks;
}

} // namespace

QByteArray marker() {
    return "# Added by Skylet"_ba;
}

std::optional<QString> problem(const QByteArray& config) {
    if (config.size() > maximumSize)
        return u"It is larger than 4 MB."_s;
    if (config.contains('\0'))
        return u"It holds a NUL byte, so it is not a text file."_s;
    // Stateless, so a sequence cut off at the end counts as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The result is lazy: only turning it into a string decodes (and finds errors).
    const QString decoded = decoder.decode(config);
    if (decoder.hasError())
        return u"It is not UTF-8 text."_s;
    // Readers disagree on these: the tool reads one line where the app's reader reads two.
    const auto oddBreak = std::ranges::find_if(decoded, [](QChar c) {
        return c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar(0x2028) ||
               c == QChar(0x2029);
    });
    if (oddBreak != decoded.end())
        return u"It holds a vertical tab, form feed or Unicode line separator."_s;
    bool inSection = false;
    QSet<QByteArray> sections;
    QSet<QByteArray> keys;
    const QList<Line> lines = splitLines(config);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView text = lines[i].text;
        const QString where = u"Line %1"_s.arg(i + 1);
        if (text.contains('\r'))
            return where + u" ends with a lone carriage return."_s;
        const QByteArrayView bare = trimmed(text);
        if (bare.isEmpty() || bare.startsWith('#') || bare.startsWith(';'))
            continue;
        if (bare.startsWith('[')) {
            if (!bare.endsWith("]"))
                return where + u" starts a section but has no closing bracket."_s;
            const QByteArray name = trimmed(bare.sliced(1, bare.size() - 2)).toByteArray();
            if (sections.contains(name))
                return where + u" repeats the section [%1]."_s.arg(QString::fromUtf8(name));
            sections.insert(name);
            keys.clear();
            inSection = true;
            continue;
        }
        // Indented lines continue the setting above (the tool's nested settings).
        if (isBlank(text.front())) {
            if (!inSection)
                return where + u" is indented but belongs to no section."_s;
            continue;
        }
        if (!inSection)
            return where + u" is a setting before the first section."_s;
        const qsizetype eq = bare.indexOf('=');
        const qsizetype colon = bare.indexOf(':');
        const qsizetype split = eq < 0 ? colon : colon < 0 ? eq : std::min(eq, colon);
        if (split < 0)
            return where + u" is neither a section, a setting nor a comment."_s;
        const QByteArray key = trimmed(bare.first(split)).toByteArray().toLower();
        if (keys.contains(key))
            return where + u" repeats the setting %1."_s.arg(QString::fromUtf8(key));
        keys.insert(key);
    }
    return std::nullopt;
}

bool isWritableValue(QStringView value) {
    if (value.isEmpty() || value.front().isSpace() || value.back().isSpace())
        return false;
    for (const QChar c : value) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
            category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned)
            return false;
    }
    return true;
}

bool isWritable(const SsoProfile& profile) {
    if (!ProfileNames::isValid(profile.name))
        return false;
    if (!profile.region.isEmpty() && !isWritableValue(profile.region))
        return false;
    const auto lines = settings(profile);
    return std::ranges::all_of(lines,
                               [](const auto& line) { return isWritableValue(line.second); });
}

QByteArray addition(const QByteArray& config, const QList<SsoProfile>& profiles) {
    const QByteArray eol = lineBreak(config);
    QByteArray text;
    if (!config.isEmpty() && !config.endsWith('\n'))
        text += eol;
    for (const SsoProfile& profile : profiles) {
        if (!config.isEmpty() || !text.isEmpty())
            text += eol;
        QList<QByteArray> section{"[profile " + profile.name.toUtf8() + "]"};
        for (const auto& [key, value] : settings(profile))
            section.append(key + " = " + value.toUtf8());
        const QList<QByteArrayView> views(section.cbegin(), section.cend());
        text += markerLine(views) + eol;
        for (const QByteArray& line : section)
            text += line + eol;
    }
    return text;
}

QByteArray add(const QByteArray& config, const QList<SsoProfile>& profiles) {
    return config + addition(config, profiles);
}

QStringList addedProfiles(const QByteArray& config) {
    QStringList names;
    for (const Block& block : addedBlocks(splitLines(config)))
        names << block.name;
    return names;
}

std::optional<QByteArray> remove(const QByteArray& config, const QString& name) {
    const QList<Line> lines = splitLines(config);
    for (const Block& block : addedBlocks(lines)) {
        if (block.name != name)
            continue;
        qsizetype first = lines[block.first].start;
        // The blank line written before the block goes with it.
        if (block.first > 0 && lines[block.first - 1].text.isEmpty())
            first = lines[block.first - 1].start;
        const qsizetype last = lines[block.last - 1].end;
        QByteArray result = config;
        result.remove(first, last - first);
        return result;
    }
    return std::nullopt;
}

} // namespace ConfigEdit
