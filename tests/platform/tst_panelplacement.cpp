/*
 * Table-tests PanelPlacement::geometry, which places a 400 × 560 panel inside a screen's available
 * area, next to the tray icon or at the pointer when there is no icon rectangle. Each row gives
 * the icon, pointer, available area and expected rectangle. Every result must also lie within the
 * available area.
 */
#include "platform/PanelPlacement.h"

#include <QTest>

class TestPanelPlacement final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void staysOnScreenNextToTheIcon_data() {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");

        const QSize panel(400, 560);
        // A 1920 × 1080 screen with a 24 px panel at the top.
        const QRect topPanel(0, 24, 1920, 1056);
        // Centred under the icon the panel would run past 1920, so it is pushed left to 1920 − 400
        // = 1520.
        QTest::newRow("top right, clamped to the edge")
            << QRect(1880, 0, 24, 24) << QPoint() << topPanel << QRect(QPoint(1520, 24), panel);
        // The icon's centre is QRect::center, which rounds (948 + 971) / 2 down to 959; minus half
        // the panel, 200, that gives 759.
        QTest::newRow("top middle, centred under the icon")
            << QRect(948, 0, 24, 24) << QPoint() << topPanel << QRect(QPoint(759, 24), panel);
        QTest::newRow("top left, clamped to the edge")
            << QRect(0, 0, 24, 24) << QPoint() << topPanel << QRect(QPoint(0, 24), panel);

        const QRect bottomPanel(0, 0, 1920, 1040);
        // The icon sits below the available area, so the panel opens upwards and ends at its
        // bottom: 1040 − 560 = 480.
        QTest::newRow("bottom right opens upwards")
            << QRect(1880, 1048, 24, 24) << QPoint() << bottomPanel
            << QRect(QPoint(1520, 1040 - 560), panel);

        const QRect leftPanel(48, 0, 1872, 1080);
        // With the icon left of the area, the panel starts at the area's left edge, 48, level with
        // the icon's top.
        QTest::newRow("left side panel opens beside the icon")
            << QRect(12, 300, 24, 24) << QPoint() << leftPanel << QRect(QPoint(48, 300), panel);
        QTest::newRow("left side panel, icon low on the screen")
            << QRect(12, 1000, 24, 24) << QPoint() << leftPanel
            << QRect(QPoint(48, 1080 - 560), panel);

        // 1366 × 768 at 150 %: about 910 × 512 of device-independent space, less the panel.
        QTest::newRow("screen shorter than the panel")
            << QRect(870, 0, 16, 16) << QPoint() << QRect(0, 16, 910, 496)
            << QRect(510, 16, 400, 496);
        QTest::newRow("screen narrower and shorter than the panel")
            << QRect(300, 0, 16, 16) << QPoint() << QRect(0, 16, 320, 240)
            << QRect(0, 16, 320, 240);

        // Without an icon, the pointer's x of 1700 is taken as the centre: 1700 − 200 = 1500.
        QTest::newRow("no icon rectangle: at the pointer")
            << QRect() << QPoint(1700, 10) << topPanel << QRect(QPoint(1500, 24), panel);
        QTest::newRow("no icon rectangle, pointer at the bottom")
            << QRect() << QPoint(100, 1070) << bottomPanel << QRect(QPoint(0, 1040 - 560), panel);
        // Clamping uses the second screen's own right edge: 3840 − 400 = 3440.
        QTest::newRow("second screen to the right")
            << QRect(3800, 0, 24, 24) << QPoint() << QRect(1920, 24, 1920, 1056)
            << QRect(QPoint(3440, 24), panel);
    }
    void staysOnScreenNextToTheIcon() {
        QFETCH(QRect, icon);
        QFETCH(QPoint, pointer);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        const QRect placed = PanelPlacement::geometry(icon, pointer, available, QSize(400, 560));
        QCOMPARE(placed, expected);
        // Checked apart from the expected value, so every row's result must also stay on screen.
        QVERIFY(available.contains(placed));
    }
};

QTEST_APPLESS_MAIN(TestPanelPlacement)
#include "tst_panelplacement.moc"
