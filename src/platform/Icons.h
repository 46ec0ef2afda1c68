#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The app's symbols, drawn from bundled SVGs in one colour.
namespace Icons {

// name is a symbol name as the views use it ("MenuBarCloud", "exclamationmark.icloud", ...).
[[nodiscard]] QIcon symbol(const QString& name, const QColor& color);

} // namespace Icons
