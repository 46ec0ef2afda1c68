#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The tool arguments of transfers between a bucket and local files, without the account
// options. Every transfer is one "aws s3 cp" run that reports its progress on standard output.
namespace S3Transfers {

// What a run downloads from the level prefix: object and folder names relative to it.
struct Selection {
    QStringList objects; // names of objects of the level
    QStringList folders; // names of folders of the level, without the "/"
    // The level's other entries (folders with their "/"), when its whole listing is known: the
    // tool matches every key against every filter, so the shorter list of the two is given.
    std::optional<QStringList> others;
};

// fnmatch text that matches name literally, for the tool's --include and --exclude.
[[nodiscard]] QString literalPattern(const QString& name);
// Whether every recursive download leaves out the key at relative (to its root) by pattern: it
// has an empty, "." or ".." piece.
[[nodiscard]] bool leftOutAsUnsafe(const QString& relative);
// Whether the tool can filter below root: it glues root in front of every pattern unescaped,
// and only "[" there changes what a pattern matches.
[[nodiscard]] bool canFilterBelow(const QString& root);

// One object to the local path to.
[[nodiscard]] QStringList downloadObject(const QString& bucket, const QString& key,
                                         const QString& to);
// The whole folder prefix (ending in "/") into the local folder to, leaving out the keys
// relative to the folder in skipped and every key leftOutAsUnsafe.
[[nodiscard]] QStringList downloadFolder(const QString& bucket, const QString& prefix,
                                         const QString& to, const QStringList& skipped = {});
// Several objects and folders of the level prefix in one run, into the local folder to, with
// the keys relative to the level in skipped, and every key leftOutAsUnsafe, left out.
[[nodiscard]] QStringList downloadSelection(const QString& bucket, const QString& prefix,
                                            const Selection& selection, const QString& to,
                                            const QStringList& skipped = {});
// Every key below prefix with its size, all pages in one run: a folder download or delete plans
// with it.
[[nodiscard]] QStringList listKeys(const QString& bucket, const QString& prefix);

// One local file to the key.
[[nodiscard]] QStringList uploadFile(const QString& from, const QString& bucket,
                                     const QString& key);
// Everything in the local folder from to the prefix (ending in "/"). followLinks is false for
// folders the user picked (links never lead out of them) and true for a staging folder whose
// entries are links to the files the user picked.
[[nodiscard]] QStringList uploadFolder(const QString& from, const QString& bucket,
                                       const QString& prefix, bool followLinks);

} // namespace S3Transfers
