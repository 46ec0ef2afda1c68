#include "core/ConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace ConfigFile {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The folder's entry of a renamed file survives a crash only once the folder is synced too.
void syncFolder(const QString& file) {
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes bytes to path through a same-folder temporary file, with mode and owner as given.
std::optional<QString> save(const QString& path, const QByteArray& bytes, const struct stat* like,
                            const QByteArray* expected) {
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return u"Can't write %1: %2"_s.arg(native(path), file.errorString());
    if (like) {
        // Best effort: only root may give a file away, and the user's own file is theirs already.
        (void)::fchown(file.handle(), like->st_uid, like->st_gid);
        (void)::fchmod(file.handle(), like->st_mode & 07777);
    } else {
        (void)::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    }
    if (file.write(bytes) != bytes.size())
        return u"Can't write %1: %2"_s.arg(native(path), file.errorString());
    // The last moment to notice another writer; what it wrote is never replaced.
    if (expected) {
        const Read now = read(path);
        if (now.bytes != *expected) {
            file.cancelWriting();
            return QString();
        }
    }
    if (!file.commit())
        return u"Can't write %1: %2"_s.arg(native(path), file.errorString());
    syncFolder(path);
    return std::nullopt;
}

} // namespace

Read read(const QString& path) {
    const auto failed = [&path](const QString& why) {
        return Read{{}, true, u"Can't read %1: %2"_s.arg(native(path), why)};
    };
    // Only a regular file is read: a FIFO would block the read forever and a device may never
    // end.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(file.errorString());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return failed(u"not a regular file"_s);
    if (info.st_size > maximumSize)
        return failed(u"the file is larger than 4 MB"_s);
    // One byte past the limit, so a file that grew since fstat is still caught.
    QByteArray bytes = file.read(maximumSize + 1);
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    if (bytes.size() > maximumSize)
        return failed(u"the file is larger than 4 MB"_s);
    return {std::move(bytes), true, std::nullopt};
}

QString target(const QString& path) {
    // As QSaveFile does: links are followed one by one, so a link to a file yet to be made works.
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

QString backupPath(const QString& path) {
    return target(path) + u".skylet-backup"_s;
}

Written replace(const QString& path, const QByteArray& expected, const QByteArray& replacement) {
    using Outcome = Written::Outcome;
    const QString file = target(path);
    const Read current = read(file);
    if (current.error)
        return {Outcome::failed, *current.error};
    if (current.bytes != expected)
        return {Outcome::changed, {}};

    struct stat status {};
    const bool exists = ::stat(QFile::encodeName(file).constData(), &status) == 0;
    if (exists && ::access(QFile::encodeName(file).constData(), W_OK) != 0)
        return {Outcome::failed, u"%1 is read-only, so nothing was changed."_s.arg(native(file))};
    if (!QFileInfo(QFileInfo(file).absolutePath()).isWritable())
        return {Outcome::failed,
                u"The folder of %1 is read-only, so nothing was changed."_s.arg(native(file))};

    if (exists) {
        // The backup is written the same careful way: a crash leaves the previous one whole.
        if (const auto error = save(backupPath(file), expected, &status, nullptr))
            return {Outcome::failed, *error};
    }
    if (const auto error = save(file, replacement, exists ? &status : nullptr, &expected)) {
        if (error->isEmpty())
            return {Outcome::changed, {}};
        return {Outcome::failed, *error};
    }
    return {Outcome::written, {}};
}

} // namespace ConfigFile
