#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The app's symbols, drawn from bundled SVGs in one colour.
namespace Icons {

// name is a symbol name as the views use it ("MenuBarCloud", "exclamationmark.icloud", ...).
[[nodiscard]] QIcon symbol(const QString& name, const QColor& color);

// The tray icon's symbol, drawn to read on dark and light panels alike: dark strokes over a
// light body and a light rim. A tray's panel colour is unknown to the app, and most Linux
// panels are dark while the app's own palette is usually light.
//
// themeName, when not empty, is published as the icon's name: StatusNotifier hosts then draw
// the installed themed icon in their panel's colours and use the drawn pixmaps only without it.
[[nodiscard]] QIcon traySymbol(const QString& name, const QString& themeName = {});

// The app's icon as installed in the icon theme, preferring the monochrome one that hosts
// recolour; empty when neither is installed.
[[nodiscard]] QString installedTrayIconName();

} // namespace Icons
