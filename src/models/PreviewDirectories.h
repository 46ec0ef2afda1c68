#pragma once

#include <QString>

// The scratch directories that bucket windows download previews into, one per window, in the
// temporary directory. A crash leaves them behind; the next start removes those of instances
// that are gone.
namespace PreviewDirectories {

// A fresh directory name for this process: "Skylet-<pid>-<UUID in capitals>". The pid in the
// name is what tells a later start whether the owner still runs.
[[nodiscard]] QString newName();

// Deletes, with all their content, the directories in directory named by newName() whose
// process no longer exists. Only real directories of the current user are touched, and links
// inside them are removed, never followed: the temporary directory is shared with other users.
// Errors are ignored.
void removeLeftovers(const QString& directory);

} // namespace PreviewDirectories
