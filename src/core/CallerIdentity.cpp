#include "core/CallerIdentity.h"

#include <QList>
#include <QStringView>

#include <limits>

namespace {

// Splits at separator, dropping empty pieces. After maxSplits pieces the rest of the text,
// separators and all, becomes one last piece; empty pieces do not count towards the limit.
QList<QStringView> splitPieces(QStringView text, QChar separator, qsizetype maxSplits) {
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size() && pieces.size() < maxSplits; ++i) {
        if (text[i] != separator)
            continue;
        if (i > start)
            pieces.push_back(text.sliced(start, i - start));
        start = i + 1;
    }
    if (start < text.size())
        pieces.push_back(text.sliced(start));
    return pieces;
}

} // namespace

QString CallerIdentity::roleName() const {
    // arn:partition:service:region:account:resource. Splitting stops after five non-empty
    // pieces, so the resource comes out as the last piece.
    const QList<QStringView> parts = splitPieces(arn, u':', 5);
    const QStringView resource = parts.isEmpty() ? QStringView(arn) : parts.back();

    const QList<QStringView> path =
        splitPieces(resource, u'/', std::numeric_limits<qsizetype>::max());
    if (path.size() < 2)
        return resource.toString();
    if (resource.startsWith(u"assumed-role/"))
        return path[1].toString();
    return path.back().toString();
}
