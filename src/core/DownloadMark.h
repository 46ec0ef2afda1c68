#pragma once

#include <QString>

// Marks a downloaded file the freedesktop way: extended attributes user.xdg.origin.url (where it
// came from) and user.xdg.publisher (who wrote it), which file managers and browsers show. True
// only when both were written; a file system without user attributes gives false.
[[nodiscard]] bool markDownloaded(const QString& path, const QString& originURL,
                                  const QString& publisher = QStringLiteral("Skylet"));
