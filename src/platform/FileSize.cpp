/*
 * Formats byte counts with the locale's SI data-size formatting at one decimal, spelling out zero
 * in English.
 */
#include "platform/FileSize.h"

namespace FileSize {

QString format(qint64 bytes, const QLocale& locale) {
    if (bytes == 0 && locale.language() == QLocale::English)
        return QStringLiteral("Zero bytes");
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace FileSize
