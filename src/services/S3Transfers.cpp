/*
 * Builds the argument lists for "aws s3 cp" and "s3api list-objects-v2" runs between a bucket and
 * local paths. Every object address comes from S3Client::objectURL. Recursive downloads get
 * filters: a selection becomes --include or --exclude patterns escaped by literalPattern, and
 * addExcluded then appends the skipped keys and a fixed set of patterns for keys with empty, "."
 * or ".." pieces. listKeys moves a prefix the tool would read as a parameter file into a
 * --cli-input-json document.
 */
#include "services/S3Transfers.h"

#include "services/S3Client.h"

namespace {

const QString cp = QStringLiteral("cp");

QString url(const QString& bucket, const QString& key) {
    return S3Client::objectURL(bucket, key);
}

QStringList recursive(QStringList arguments) {
    arguments << QStringLiteral("--recursive");
    return arguments;
}

void addExcluded(QStringList& arguments, const QStringList& skipped) {
    // Later filters win, so the exclusions come last. Keys with "", "." or ".." pieces are left
    // out by pattern, so that a run can start before a listing names them.
    for (const QString& key : skipped)
        if (!S3Transfers::leftOutAsUnsafe(key))
            arguments << QStringLiteral("--exclude=") + S3Transfers::literalPattern(key);
    for (const char* pattern :
         {"[/]*", "*//*", "*/", ".", "./*", "*/.", "*/./*", "..", "../*", "*/..", "*/../*"})
        arguments << QStringLiteral("--exclude=") + QLatin1String(pattern);
}

} // namespace

namespace S3Transfers {

// Each wildcard character becomes a one-character bracket class, so "a*b?" turns into "a[*]b[?]"
// and "x[1" into "x[[]1", while "/k" turns into "[/]k".
QString literalPattern(const QString& name) {
    QString pattern;
    pattern.reserve(name.size() + 8);
    for (const QChar c : name) {
        if (c == u'*' || c == u'?' || c == u'[')
            pattern += u'[' + QString(c) + u']';
        else
            pattern += c;
    }
    // The tool joins patterns to its root as paths: a leading "/" would replace the root.
    if (pattern.startsWith(u'/'))
        pattern = QStringLiteral("[/]") + pattern.mid(1);
    // A value the tool would read as a file or address loses its scheme's look.
    else if (S3Client::isParamFile(pattern))
        pattern = u'[' + pattern.left(1) + u']' + pattern.mid(1);
    return pattern;
}

// An empty path would split into one empty piece and be flagged, so it is answered false first;
// "a//b", "./x" and "x/" are flagged, "a.b/c" is not.
bool leftOutAsUnsafe(const QString& relative) {
    if (relative.isEmpty())
        return false;
    for (const QStringView piece : QStringView(relative).split(u'/'))
        if (piece.isEmpty() || piece == u"." || piece == u"..")
            return true;
    return false;
}

bool canFilterBelow(const QString& root) {
    return !root.contains(u'[');
}

QStringList downloadObject(const QString& bucket, const QString& key, const QString& to) {
    return {QStringLiteral("s3"), cp, url(bucket, key), to};
}

QStringList downloadFolder(const QString& bucket, const QString& prefix, const QString& to,
                           const QStringList& skipped) {
    QStringList arguments = recursive({QStringLiteral("s3"), cp, url(bucket, prefix), to});
    addExcluded(arguments, skipped);
    return arguments;
}

QStringList downloadSelection(const QString& bucket, const QString& prefix,
                              const Selection& selection, const QString& to,
                              const QStringList& skipped) {
    QStringList arguments = recursive({QStringLiteral("s3"), cp, url(bucket, prefix), to});
    // Picks the shorter filter list. With the others known and fewer than the picked entries,
    // everything is kept and each other entry is excluded, a folder ("name/") with "*" so its
    // whole contents go. Otherwise everything is excluded and each picked object, and each picked
    // folder's contents, included. For 10 picked entries and 2 others this gives 2 filters instead
    // of 11; a tie takes the include form.
    if (selection.others &&
        selection.others->size() < selection.objects.size() + selection.folders.size()) {
        for (const QString& name : std::as_const(*selection.others))
            arguments << QStringLiteral("--exclude=") + literalPattern(name) +
                             (name.endsWith(u'/') ? QStringLiteral("*") : QString());
    } else {
        arguments << QStringLiteral("--exclude=*");
        for (const QString& name : selection.objects)
            arguments << QStringLiteral("--include=") + literalPattern(name);
        for (const QString& name : selection.folders)
            arguments << QStringLiteral("--include=") + literalPattern(name) + QStringLiteral("/*");
    }
    addExcluded(arguments, skipped);
    return arguments;
}

QStringList listKeys(const QString& bucket, const QString& prefix) {
    QStringList arguments{QStringLiteral("s3api"), QStringLiteral("list-objects-v2"),
                          QStringLiteral("--bucket"), bucket};
    // A prefix the tool would read as a file or address cannot go as a plain option value, so it
    // travels in a JSON input document; any other prefix is glued to "--prefix=" as one argument.
    if (S3Client::isParamFile(prefix))
        arguments << QStringLiteral("--cli-input-json")
                  << S3Client::inputJSON({{QStringLiteral("Prefix"), prefix}});
    else
        arguments << QStringLiteral("--prefix=") + prefix;
    return arguments;
}

QStringList uploadFile(const QString& from, const QString& bucket, const QString& key) {
    return {QStringLiteral("s3"), cp, from, url(bucket, key)};
}

// Exactly one of the two link options is always passed, so the tool's own default never decides.
QStringList uploadFolder(const QString& from, const QString& bucket, const QString& prefix,
                         bool followLinks) {
    return recursive({QStringLiteral("s3"), cp, from, url(bucket, prefix),
                      followLinks ? QStringLiteral("--follow-symlinks")
                                  : QStringLiteral("--no-follow-symlinks")});
}

} // namespace S3Transfers
