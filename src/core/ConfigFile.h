#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads and replaces the aws tool's config file without ever leaving it half written: the new
// text goes to a temporary file in the same folder, is synced and renamed over the old one,
// with the old file's mode and owner. A link is written through to its target and stays a
// link. The previous text is kept beside the file as "<name>.skylet-backup" (the last one only).
namespace ConfigFile {

// Far more than any real config or credentials file, small enough to read at start-up; a
// bigger file is not the tool's and is not read.
inline constexpr qint64 maximumSize = 4 * 1024 * 1024;

struct Read {
    QByteArray bytes;
    bool exists = false;
    std::optional<QString> error; // "Can't read …: Permission denied"
};

[[nodiscard]] Read read(const QString& path);

// The file a write to path lands in: path with its links followed.
[[nodiscard]] QString target(const QString& path);
// Where the previous text is kept.
[[nodiscard]] QString backupPath(const QString& path);

struct Written {
    enum class Outcome {
        written,
        changed, // the file no longer held the expected text; nothing was written
        failed,  // error says why; the file is as it was
    };
    Outcome outcome = Outcome::failed;
    QString error;
};

// Replaces the file's text with replacement, provided it still holds expected (an absent file
// holds the empty text). Blocks on disk writes: call it off the GUI thread.
[[nodiscard]] Written replace(const QString& path, const QByteArray& expected,
                              const QByteArray& replacement);

} // namespace ConfigFile
