/*
 * Turns symbol names into icons drawn from bundled SVG resources, recoloured by replacing the text
 * currentColor in the SVG source before parsing it. symbol() paints one tinted layer at a fixed
 * set of sizes, fades translucent tints over the whole image and marks the icon as a mask.
 * traySymbol() paints two layers from the same SVG: a wider, light, filled rim under dark strokes.
 * When given a theme name, it wraps those pixmaps in an engine that reports that name.
 * installedTrayIconName() picks which themed name, if any, can be passed there.
 */
#include "platform/Icons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <initializer_list>
#include <vector>

namespace {

// Two symbol names may share one file, as xmark.circle.fill and xmark.octagon.fill both do.
QString resourceFor(const QString& name) {
    // A function-local static, so the table is built once, on the first lookup.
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
        {QStringLiteral("chevron.down"), QStringLiteral(":/icons/chevron-down.svg")},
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
    // An unknown name gives an empty QString, so the caller's QFile fails to open and the caller
    // returns a null icon.
    return files.value(name);
}

// The icon's sizes, each drawn from the layers in order, bottom first.
std::vector<QPixmap> layered(std::initializer_list<QSvgRenderer*> layers) {
    std::vector<QPixmap> pixmaps;
    // Six square sizes; render() with no target rectangle fills the whole paint device, so each
    // SVG is scaled to each size.
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        // A new QPixmap's contents are undefined; without the transparent fill, stray pixels would
        // show around the strokes.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        for (QSvgRenderer* layer : layers)
            layer->render(&painter);
        // Ends painting before the pixmap is moved into the vector, so the painter never outlives
        // its device.
        painter.end();
        pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
}

// The whole image at opacity: fading each stroke instead would darken where strokes overlap.
QPixmap faded(const QPixmap& opaque, qreal opacity) {
    QPixmap result(opaque.size());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The opacity applies once to the already flattened image, so overlapping strokes keep a
    // single even tone.
    painter.setOpacity(opacity);
    painter.drawPixmap(QPoint(), opaque);
    return result;
}

// Light body and rim, dark strokes: each reads on the panels the other vanishes on.
constexpr char trayLight[] = "#f4f4f4";
// traySymbol uses trayLight for the rim layer and body fill, and trayDark for the strokes drawn on
// top.
constexpr char trayDark[] = "#1e1e1e";

// Draws the given pixmaps but answers with a themed icon's name, which is what a StatusNotifier
// host reads as IconName.
class NamedIconEngine final : public QIconEngine {
public:
    // The QIcon is held by value; clone() builds a new engine from the same icon and name.
    NamedIconEngine(QIcon drawn, QString name)
        : m_drawn(std::move(drawn)), m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // Centres the drawn pixmap within rect, whatever the rect's shape.
        m_drawn.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_drawn.actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_drawn.pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // size arrives in device pixels, so it is divided back to logical size: 44x44 at scale 2
        // asks for 22x22 at ratio 2.
        return m_drawn.pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_drawn.availableSizes(mode, state);
    }
    // traySymbol builds this engine only when the theme name is not empty, so the name is never
    // blank here.
    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("skylet-named"); }
    QIconEngine* clone() const override { return new NamedIconEngine(m_drawn, m_name); }

private:
    QIcon m_drawn;
    QString m_name;
};

} // namespace

namespace Icons {

// The colour's alpha is applied after rendering, because the SVG receives only the RGB part.
QIcon symbol(const QString& name, const QColor& color) {
    QFile file(resourceFor(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The tint is opaque in the SVG; a faded tone fades the drawn symbol as a whole.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (const QPixmap& pixmap : layered({&renderer}))
        icon.addPixmap(color.alpha() == 255 ? pixmap : faded(pixmap, color.alphaF()));
    // Trays that tint symbolic icons (StatusNotifierItem hosts) may recolour it.
    icon.setIsMask(true);
    return icon;
}

// Returns a null icon for an unknown name, as symbol() does.
QIcon traySymbol(const QString& name, const QString& themeName) {
    QFile file(resourceFor(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray svg = file.readAll();
    // The rim: the same strokes, wider and light, with the outline's inside filled in (the
    // first fill="none" is the root's; the frame path keeps its own).
    QByteArray rim = svg;
    rim.replace("currentColor", trayLight);
    // The exact text stroke-width="2" becomes 4.5, so the rim shows (4.5 − 2) / 2 = 1.25 units
    // beyond each side of a dark stroke; other widths are left unwidened.
    rim.replace("stroke-width=\"2\"", "stroke-width=\"4.5\"");
    const QByteArray noFill = "fill=\"none\"";
    const QByteArray lightFill = QByteArray("fill=\"") + trayLight + '"';
    // Only the first fill="none" is replaced; if the SVG has none, the rim stays unfilled.
    if (const qsizetype root = rim.indexOf(noFill); root >= 0)
        rim.replace(root, noFill.size(), lightFill);
    QByteArray strokes = svg;
    // The stroke layer keeps every original width and fill, changing only the colour.
    strokes.replace("currentColor", trayDark);
    QSvgRenderer rimRenderer(rim);
    QSvgRenderer strokeRenderer(strokes);
    QIcon drawn;
    // The rim is passed first, so it is painted underneath and the dark strokes land on top of it.
    for (const QPixmap& pixmap : layered({&rimRenderer, &strokeRenderer}))
        drawn.addPixmap(pixmap);
    // Without a theme name, the plain drawn icon is returned and no icon name is reported.
    if (themeName.isEmpty())
        return drawn;
    // The QIcon takes ownership of the new engine.
    return QIcon(new NamedIconEngine(drawn, themeName));
}

QString installedTrayIconName() {
    // The monochrome name is checked first, then the full-colour one; the first present in the
    // current theme wins.
    for (const QString& name : {QStringLiteral("skylet-symbolic"), QStringLiteral("skylet")})
        if (QIcon::hasThemeIcon(name))
            return name;
    return {};
}

} // namespace Icons
