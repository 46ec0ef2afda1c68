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
        {QStringLiteral("arrow.clockwise"), QStringLiteral(":/icons/reload.svg")},
        {QStringLiteral("checkmark"), QStringLiteral(":/icons/check.svg")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral(":/icons/alert-triangle.svg")},
        {QStringLiteral("exclamationmark.triangle.fill"),
         QStringLiteral(":/icons/alert-triangle-filled.svg")},
        {QStringLiteral("chart.bar.xaxis"), QStringLiteral(":/icons/chart-bar.svg")},
        // Command runner and history
        {QStringLiteral("person.crop.circle"), QStringLiteral(":/icons/user-circle.svg")},
        {QStringLiteral("server.rack"), QStringLiteral(":/icons/server.svg")},
        {QStringLiteral("cylinder.split.1x2"), QStringLiteral(":/icons/database.svg")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral(":/icons/stack-2.svg")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral(":/icons/arrows-split.svg")},
        {QStringLiteral("archivebox"), QStringLiteral(":/icons/archive.svg")},
        {QStringLiteral("function"), QStringLiteral(":/icons/math-function.svg")},
        {QStringLiteral("dollarsign.circle"), QStringLiteral(":/icons/coin.svg")},
        {QStringLiteral("lock.open"), QStringLiteral(":/icons/lock-open.svg")},
        {QStringLiteral("externaldrive.badge.xmark"), QStringLiteral(":/icons/disc-off.svg")},
        {QStringLiteral("person.2"), QStringLiteral(":/icons/users.svg")},
        {QStringLiteral("key"), QStringLiteral(":/icons/key.svg")},
        {QStringLiteral("lock"), QStringLiteral(":/icons/lock.svg")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral(":/icons/history.svg")},
        {QStringLiteral("checkmark.circle"), QStringLiteral(":/icons/circle-check.svg")},
        {QStringLiteral("checkmark.circle.fill"),
         QStringLiteral(":/icons/circle-check-filled.svg")},
        {QStringLiteral("xmark.circle"), QStringLiteral(":/icons/circle-x.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral(":/icons/circle-x-filled.svg")},
        {QStringLiteral("doc.on.doc"), QStringLiteral(":/icons/copy.svg")},
        // Overview rows and spend history
        {QStringLiteral("chevron.right"), QStringLiteral(":/icons/chevron-right.svg")},
        {QStringLiteral("chevron.left"), QStringLiteral(":/icons/chevron-left.svg")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral(":/icons/layout-grid.svg")},
        {QStringLiteral("play.fill"), QStringLiteral(":/icons/player-play-filled.svg")},
        {QStringLiteral("stop.fill"), QStringLiteral(":/icons/player-stop-filled.svg")},
        {QStringLiteral("arrow.up"), QStringLiteral(":/icons/arrow-up.svg")},
        {QStringLiteral("arrow.down"), QStringLiteral(":/icons/arrow-down.svg")},
        {QStringLiteral("arrow.up.right"), QStringLiteral(":/icons/arrow-up-right.svg")},
        {QStringLiteral("arrow.down.right"), QStringLiteral(":/icons/arrow-down-right.svg")},
        // Shell window
        {QStringLiteral("terminal"), QStringLiteral(":/icons/terminal-2.svg")},
        {QStringLiteral("globe"), QStringLiteral(":/icons/world.svg")},
        {QStringLiteral("puzzlepiece.extension"), QStringLiteral(":/icons/puzzle.svg")},
        // Bucket window
        {QStringLiteral("folder.fill"), QStringLiteral(":/icons/folder-filled.svg")},
        {QStringLiteral("doc"), QStringLiteral(":/icons/file.svg")},
        {QStringLiteral("link"), QStringLiteral(":/icons/link.svg")},
        {QStringLiteral("magnifyingglass"), QStringLiteral(":/icons/search.svg")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral(":/icons/circle-x-filled.svg")},
    };
    return files.value(name);
}

// The whole image at opacity: fading each stroke instead would darken where strokes overlap.
QPixmap faded(const QPixmap& opaque, qreal opacity) {
    QPixmap result(opaque.size());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(opacity);
    painter.drawPixmap(QPoint(), opaque);
    return result;
}

} // namespace

namespace Icons {

QIcon symbol(const QString& name, const QColor& color) {
    QFile file(resourceFor(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The tint is opaque in the SVG; a faded tone fades the drawn symbol as a whole.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(color.alpha() == 255 ? pixmap : faded(pixmap, color.alphaF()));
    }
    // Trays that tint symbolic icons (StatusNotifierItem hosts) may recolour it.
    icon.setIsMask(true);
    return icon;
}

} // namespace Icons
