#include "core/DownloadMark.h"

#include <QFile>

#include <sys/xattr.h>

namespace {

bool setAttribute(const QByteArray& path, const char* name, const QByteArray& value) noexcept {
    return ::setxattr(path.constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

} // namespace

bool markDownloaded(const QString& path, const QString& originURL, const QString& publisher) {
    const QByteArray file = QFile::encodeName(path);
    // Both are attempted even when the first fails: a partial mark still tells the user more.
    const bool origin = setAttribute(file, "user.xdg.origin.url", originURL.toUtf8());
    const bool by = setAttribute(file, "user.xdg.publisher", publisher.toUtf8());
    return origin && by;
}
