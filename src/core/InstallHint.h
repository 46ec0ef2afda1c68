#pragma once

#include <QString>

// How to install a missing program on the running Linux distribution, read from os-release.
namespace InstallHint {

enum class Family { debian, fedora, other };

// The distribution family named by an os-release file's ID and ID_LIKE; other when the file is
// missing or names neither.
[[nodiscard]] Family family(const QString& osReleasePath = QStringLiteral("/etc/os-release"));

// The command line that installs the aws tool on that family.
[[nodiscard]] QString awsCLI(Family family);

// The command line that installs Amazon's Session Manager plug-in: its .deb on the Debian family,
// its .rpm everywhere else.
[[nodiscard]] QString sessionManagerPlugin(Family family);

} // namespace InstallHint
