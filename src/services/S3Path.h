#pragma once

#include <QList>
#include <QString>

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

} // namespace S3Path
