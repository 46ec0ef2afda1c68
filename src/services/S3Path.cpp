/*
 * Text helpers for keys and local paths: breadcrumbs and file names from keys, names cut to fit
 * Linux byte limits, names that avoid collisions, and checks on folder names, bucket names and
 * typed locations. localFileName builds on fileName and the byte counter utf8Length, and
 * safeRelativePath applies it to each piece of a path. keepBothName asks the caller which names
 * are taken. Each function works on its arguments alone.
 */
#include "services/S3Path.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// NAME_MAX of ext4, btrfs and xfs, counted in bytes.
constexpr qsizetype nameLimit = 255;

// Counts the bytes of the UTF-8 form without building it: "aé€" is 1 + 2 + 3 = 6 bytes, and a
// surrogate pair counts as 4.
qsizetype utf8Length(QStringView text) noexcept {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                 QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3; // a lone surrogate becomes U+FFFD, three bytes
    }
    return bytes;
}

bool isPlaceholderName(const QString& name) {
    return name.isEmpty() || name == u"." || name == u"..";
}

} // namespace

namespace S3Path {

QList<Crumb> breadcrumbs(const QString& prefix) {
    const QStringList pieces = prefix.split(u'/');
    QList<Crumb> crumbs;
    // An empty prefix, or one with no "/", splits into one piece and gives no crumb.
    if (pieces.size() <= 1)
        return crumbs;
    crumbs.reserve(pieces.size() - 1);
    QString running;
    // The piece after the last "/" gets no crumb: "a//b" gives (a, a/) and ((empty), a//) only.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        running += pieces[i] + u'/';
        crumbs.append({pieces[i].isEmpty() ? QStringLiteral("(empty)") : pieces[i], running});
    }
    return crumbs;
}

QString fileName(const QString& key) {
    // With no "/", lastIndexOf is -1 and the whole key is the name.
    QString name = key.mid(key.lastIndexOf(u'/') + 1);
    return isPlaceholderName(name) ? QStringLiteral("object") : name;
}

QString localFileName(const QString& key) {
    QString name = fileName(key);
    // No file name may hold NUL; keys may.
    name.replace(QChar(0), u'_');
    if (utf8Length(name) <= nameLimit)
        return name;

    // An extension is the text after the last dot, when the dot does not start the name (a
    // hidden file's name is all stem) and "x." plus it still fits.
    QString stem = name;
    QString suffix;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && dot + 1 < name.size()) {
        const QString extension = name.mid(dot + 1);
        // An extension too long to leave room for even one stem character is not split off, so the
        // name is cut as a whole.
        if (2 + utf8Length(extension) <= nameLimit) {
            stem = name.left(dot);
            suffix = u'.' + extension;
        }
    }

    // Drop whole characters from the end of the stem until the name fits.
    const qsizetype budget = nameLimit - utf8Length(suffix);
    qsizetype length = utf8Length(stem);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stem);
    characters.toEnd();
    qsizetype end = stem.size();
    while (length > budget && end > 0) {
        qsizetype start = characters.toPreviousBoundary();
        // Qt puts grapheme boundaries inside the surrogate pairs of unassigned code points;
        // cutting there would split a character and miscount its bytes.
        while (start > 0 && stem[start].isLowSurrogate() && stem[start - 1].isHighSurrogate())
            start = characters.toPreviousBoundary();
        // Subtracts the bytes of the dropped character, which may span several code points.
        length -= utf8Length(QStringView(stem).sliced(start, end - start));
        end = start;
    }
    QString result = stem.left(end) + suffix;
    // A name that is one over-long character with no extension is cut to nothing; this check turns
    // it into "object".
    return isPlaceholderName(result) ? QStringLiteral("object") : result;
}

QString safeRelativePath(const QString& relative) {
    QStringList pieces = relative.split(u'/');
    // Empty pieces are rewritten too: "dir/" becomes "dir/object" and "a//b" becomes "a/object/b".
    for (QString& piece : pieces)
        piece = localFileName(piece);
    return pieces.join(u'/');
}

QString keepBothName(const QString& name, const std::function<bool(const QString&)>& taken) {
    if (!taken(name))
        return name;
    // "report.pdf" tries "report (2).pdf"; ".bashrc" has no extension and tries ".bashrc (2)";
    // "a.tar.gz" tries "a.tar (2).gz".
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && dot + 1 < name.size();
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString suffix = hasExtension ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

std::optional<QString> folderNameProblem(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("Enter a name for the folder.");
    if (name.contains(u'/'))
        return QStringLiteral("A folder name can\u2019t contain \u201c/\u201d.");
    if (name == u"." || name == u"..")
        return QStringLiteral("\u201c.\u201d and \u201c..\u201d can\u2019t be folder names.");
    return std::nullopt;
}

bool isBucketName(const QString& name) {
    if (name.size() < 3 || name.size() > 63)
        return false;
    for (const QChar c : name)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'))
            return false;
    const auto edge = [](QChar c) { return c != u'.' && c != u'-'; };
    // "my-bucket" passes; "-logs" and "logs." fail at an edge, and "Logs" fails on its capital
    // letter.
    return edge(name.front()) && edge(name.back());
}

Location location(const QString& text, const QString& bucket) {
    Location result;
    result.bucket = bucket;
    // Only trailing line breaks are removed; any spaces stay part of the path.
    QString path = text;
    // Pasted text often carries a line break or spaces around it; a key rarely ends in one.
    while (!path.isEmpty() && (path.back() == u'\n' || path.back() == u'\r'))
        path.chop(1);
    static const QString scheme = QStringLiteral("s3://");
    if (path.startsWith(scheme, Qt::CaseInsensitive)) {
        const QString rest = path.mid(scheme.size());
        const qsizetype slash = rest.indexOf(u'/');
        const QString named = slash < 0 ? rest : rest.left(slash);
        if (named.isEmpty()) {
            result.error = QStringLiteral("Put a bucket name after \u201cs3://\u201d.");
            return result;
        }
        // The current bucket is accepted by name even if it would fail isBucketName.
        if (named != bucket && !isBucketName(named)) {
            result.error = u"\u201c" + named + u"\u201d isn\u2019t a bucket name.";
            return result;
        }
        result.bucket = named;
        path = slash < 0 ? QString() : rest.mid(slash + 1);
    } else if (path.contains(QStringLiteral("://"))) {
        result.error = QStringLiteral(
            "Only s3:// addresses lead into buckets. Type a path such as logs/2026/ or paste "
            "an address such as s3://bucket/logs/.");
        return result;
    }
    result.prefix = path;
    if (result.bucket != bucket)
        result.kind = Location::Kind::otherBucket;
    else if (path.isEmpty() || path.endsWith(u'/'))
        result.kind = Location::Kind::level;
    else
        result.kind = Location::Kind::search;
    return result;
}

} // namespace S3Path
