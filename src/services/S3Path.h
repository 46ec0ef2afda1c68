#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Pure text functions on keys and prefixes.
namespace S3Path {

struct Crumb {
    QString name;   // the piece, "(empty)" for an empty one
    QString prefix; // the level it opens, ending in "/"

    friend bool operator==(const Crumb&, const Crumb&) = default;
};

// One crumb per "/"-terminated piece of prefix: "2024/01/" gives (2024, 2024/), (01, 2024/01/).
// The bucket root's own crumb is the view's.
[[nodiscard]] QList<Crumb> breadcrumbs(const QString& prefix);

// The text after the last "/"; "object" when that is "", "." or "..".
[[nodiscard]] QString fileName(const QString& key);

// fileName(key) cut to what Linux file systems accept: at most 255 bytes of UTF-8, whole
// characters only, keeping a short extension. Never contains "/" or NUL.
[[nodiscard]] QString localFileName(const QString& key);

// A key's path relative to a level, made safe to write below a local folder: every piece goes
// through localFileName, so "", "." and ".." become "object", NUL becomes "_" and long pieces
// are cut. Equal to relative when that was safe already.
[[nodiscard]] QString safeRelativePath(const QString& relative);

// name, or "name (2).ext", "name (3).ext"... whichever taken does not hold; the number goes
// before the extension, as file managers do.
[[nodiscard]] QString keepBothName(const QString& name,
                                   const std::function<bool(const QString&)>& taken);

// Why name cannot be a new folder's name: empty, or holding "/", or "." or ".." (which the
// tool's downloads cannot write). None when it can.
[[nodiscard]] std::optional<QString> folderNameProblem(const QString& name);

// Where a typed or pasted location leads: "logs/2026/11/" or "s3://bucket/logs/2026/11/" is a
// level, text not ending in "/" the keys that start with it, another bucket's address that
// bucket. Text is taken as it stands (a key may hold spaces); only "s3://" is read as a scheme.
struct Location {
    enum class Kind { level, search, otherBucket, invalid };
    Kind kind = Kind::invalid;
    QString bucket; // the bucket it names: the current one unless an address names another
    QString prefix; // level: ending in "/" or empty; search: the start of the keys
    QString error;  // invalid: what is wrong, in words

    friend bool operator==(const Location&, const Location&) = default;
};
[[nodiscard]] Location location(const QString& text, const QString& bucket);

// Whether name is a bucket name the service could have made: 3 to 63 lower-case letters,
// digits, "." and "-", starting and ending with a letter or digit.
[[nodiscard]] bool isBucketName(const QString& name);

} // namespace S3Path
