#pragma once

#include <QString>

// Starting the app at login the freedesktop way: a desktop entry in the user's autostart folder.
// The entry itself is the setting, so a user who removes or hides it by hand sees that here.
namespace Autostart {

// $XDG_CONFIG_HOME/autostart/skylet.desktop, or ~/.config/autostart/skylet.desktop when the
// variable is unset or not an absolute path.
[[nodiscard]] QString entryPath();

// Whether the entry exists, can be read and is not switched off (Hidden=true, or GNOME's
// X-GNOME-Autostart-enabled=false).
[[nodiscard]] bool isEnabled(const QString& path);

// The entry that starts executable; its path is quoted as desktop entries require.
[[nodiscard]] QString entryText(const QString& executable);

// Writes the entry (atomically) or removes it. Returns whether the file now says what was
// asked; an executable path that no desktop entry can hold (a line break) is refused.
bool setEnabled(const QString& path, bool enabled, const QString& executable);

} // namespace Autostart
