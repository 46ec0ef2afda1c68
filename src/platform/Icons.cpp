#include "platform/Icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

QString resourceFor(const QString& name) {
    static const QHash<QString, QString> files{
        {QStringLiteral("MenuBarCloud"), QStringLiteral(":/icons/cloud.svg")},
        {QStringLiteral("exclamationmark.icloud"), QStringLiteral(":/icons/cloud-exclamation.svg")},
    };
    return files.value(name);
}

} // namespace

namespace Icons {

QIcon symbol(const QString& name, const QColor& color) {
    QFile file(resourceFor(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    // Trays that tint symbolic icons (StatusNotifierItem hosts) may recolour it.
    icon.setIsMask(true);
    return icon;
}

} // namespace Icons
