#pragma once

#include <QLocale>
#include <QString>

namespace FileSize {

// A file's byte count as a file manager writes it, in decimal units ("2.4 MB", "532 bytes"),
// in the locale's digits. Zero is spelled out where the locale is English.
[[nodiscard]] QString format(qint64 bytes, const QLocale& locale = QLocale());

} // namespace FileSize
