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

} // namespace S3Path
