#include "core/Autostart.h"
#include "views/panel/AutostartCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The footer's check writes the autostart entry and shows what the file says.
class TestAutostartCheck final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clickingWritesAndRemovesTheEntry() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("autostart/skylet.desktop"));
        AutostartCheck check(path, QStringLiteral("/usr/bin/skylet"));
        QCOMPARE(check.text(), QStringLiteral("Start at login"));
        QVERIFY(!check.isChecked());
        check.click();
        QVERIFY(check.isChecked());
        QVERIFY(Autostart::isEnabled(path));
        check.click();
        QVERIFY(!check.isChecked());
        QVERIFY(!QFile::exists(path));
    }

    void showsTheFileAsItIsWhenShown() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("skylet.desktop"));
        QVERIFY(Autostart::setEnabled(path, true, QStringLiteral("/usr/bin/skylet")));
        AutostartCheck check(path, QStringLiteral("/usr/bin/skylet"));
        QVERIFY(check.isChecked());
        // Hidden by hand, in a settings app or an editor.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("Hidden=true\n");
        file.close();
        check.show();
        QVERIFY(!check.isChecked());
    }

    void aFailedWriteLeavesTheBoxUnticked() {
        QTemporaryDir dir;
        // A file where the autostart folder should be: the entry cannot be written.
        QFile blocker(dir.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AutostartCheck check(dir.filePath(QStringLiteral("autostart/skylet.desktop")),
                             QStringLiteral("/usr/bin/skylet"));
        check.click();
        QVERIFY(!check.isChecked());
    }
};

QTEST_MAIN(TestAutostartCheck)
#include "tst_autostartcheck.moc"
