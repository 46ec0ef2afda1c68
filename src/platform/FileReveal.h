#pragma once

#include <QString>

class QObject;

namespace FileReveal {

// Shows path selected in the desktop's file manager; where none answers on the session bus,
// opens the folder that holds it. Returns at once.
void reveal(const QString& path, QObject* context);

} // namespace FileReveal
