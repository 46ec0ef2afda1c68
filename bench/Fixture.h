#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file of tests/fixtures; a benchmark without its input cannot run at all.
inline QByteArray fixture(const QString& path) {
    QFile file(QStringLiteral(SKYLET_FIXTURES "/") + path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture %s", qPrintable(path));
    return file.readAll();
}
