#include "models/PreviewDirectories.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view prefix = "Skylet-";

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

// Opens name under at as a directory stream; unless followLink, a symbolic link in its place
// fails to open. The stream owns the descriptor; closing it closes both.
Directory openDirectory(int at, const char* name, bool followLink = false) noexcept {
    const int fd =
        ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return nullptr;
    Directory dir(::fdopendir(fd));
    if (!dir)
        ::close(fd);
    return dir;
}

// The entry names of dir, read in full before anything is removed from it.
std::vector<std::string> entryNames(DIR* dir) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

// Empties the directory open as dir: subdirectories are emptied and removed, everything else,
// symbolic links included, is unlinked. Nothing is ever resolved through a link.
void removeContents(DIR* dir) {
    const int fd = ::dirfd(dir);
    for (const std::string& name : entryNames(dir)) {
        struct stat info {};
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (const Directory child = openDirectory(fd, name.c_str()))
                removeContents(child.get());
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
}

// The process id of a well-formed name: seven pieces split at "-", the second a positive 32-bit
// decimal with an optional "+".
std::optional<pid_t> ownerPid(std::string_view name) noexcept {
    if (!name.starts_with(prefix) || std::ranges::count(name, '-') != 6)
        return std::nullopt;
    // The prefix holds the first dash, so the pid runs up to the next one.
    std::string_view digits = name.substr(prefix.size());
    digits = digits.substr(0, digits.find('-'));
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    std::int32_t pid = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, pid);
    // Zero would ask kill(2) about our own process group, never about one process.
    if (digits.empty() || error != std::errc() || stop != end || pid <= 0)
        return std::nullopt;
    return pid;
}

// EPERM means the process exists but belongs to someone else: still alive.
bool processExists(pid_t pid) noexcept {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

namespace PreviewDirectories {

QString newName() {
    return QLatin1StringView(prefix.data(), qsizetype(prefix.size())) %
           QString::number(QCoreApplication::applicationPid()) % u'-' %
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void removeLeftovers(const QString& directory) {
    const QByteArray path = QFile::encodeName(directory);
    // The directory itself is the caller's choice and may well be a link (TMPDIR).
    const Directory parent = openDirectory(AT_FDCWD, path.constData(), true);
    if (!parent)
        return;
    const int parentFd = ::dirfd(parent.get());
    const uid_t user = ::geteuid();
    for (const std::string& name : entryNames(parent.get())) {
        const auto pid = ownerPid(name);
        if (!pid || processExists(*pid))
            continue;
        // Anyone can create names in /tmp: a link or another user's directory planted under a
        // dead instance's name must not make us delete what lies behind it.
        const Directory leftover = openDirectory(parentFd, name.c_str());
        struct stat info {};
        if (!leftover || ::fstat(::dirfd(leftover.get()), &info) != 0 || info.st_uid != user)
            continue;
        removeContents(leftover.get());
        ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    }
}

} // namespace PreviewDirectories
