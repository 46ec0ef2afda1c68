/*
 * Tests Autostart's desktop entry: its path from HOME and XDG_CONFIG_HOME, how isEnabled reads an
 * existing file, how setEnabled writes or removes it, and how the executable is quoted in the Exec
 * line. Every test works inside its own QTemporaryDir, and holds an EnvironmentGuard for each
 * variable it changes. The executable checks also run desktop-file-validate on the written file
 * when that tool is installed.
 */
#include "core/Autostart.h"
#include "support/EnvironmentGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates missing parent folders first; a failed QVERIFY here returns only from this helper.
void write(const QString& path, const QByteArray& text) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray read(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives an empty array, so the contains() checks on it fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAutostart final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entryPathFollowsXdgConfigHome_data() {
        QTest::addColumn<QByteArray>("configHome");
        // Rows cannot know the temporary path, so "ABS" in configHome stands for it and is
        // replaced before use.
        QTest::addColumn<QString>("expected"); // relative to the temporary home

        QTest::newRow("unset") << QByteArray() << QStringLiteral("home/.config/autostart");
        QTest::newRow("absolute") << QByteArray("ABS/cfg") << QStringLiteral("cfg/autostart");
        // The base directory rules ignore a relative value.
        QTest::newRow("relative") << QByteArray("cfg") << QStringLiteral("home/.config/autostart");
    }
    void entryPathFollowsXdgConfigHome() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, expected);
        const EnvironmentGuard home("HOME");
        const EnvironmentGuard config("XDG_CONFIG_HOME");
        QTemporaryDir dir;
        qputenv("HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());
        // An empty row value means the variable is unset.
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome.replace("ABS", dir.path().toLocal8Bit()));
        QCOMPARE(Autostart::entryPath(),
                 dir.filePath(expected) + QStringLiteral("/skylet.desktop"));
    }

    void stateIsReadFromTheEntry_data() {
        QTest::addColumn<QByteArray>("entry"); // empty: no file
        QTest::addColumn<bool>("enabled");

        QTest::newRow("no entry") << QByteArray() << false;
        // Whatever entryText produces for an executable must itself read back as enabled.
        QTest::newRow("ours") << Autostart::entryText(QStringLiteral("/usr/bin/skylet")).toUtf8()
                              << true;
        // Hidden=true switches the entry off, while Hidden=false leaves it on.
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nExec=skylet\n"
                                              "Hidden=true\n")
                                << false;
        QTest::newRow("hidden false") << QByteArray("[Desktop Entry]\nType=Application\n"
                                                    "Exec=skylet\nHidden=false\n")
                                      << true;
        QTest::newRow("gnome switch off")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=skylet\n"
                          "X-GNOME-Autostart-enabled=false\n")
            << false;
        // Without a [Desktop Entry] group the file counts as off, even with an Exec line.
        QTest::newRow("not a desktop entry") << QByteArray("Exec=skylet\n") << false;
    }
    void stateIsReadFromTheEntry() {
        QFETCH(QByteArray, entry);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("autostart/skylet.desktop"));
        if (!entry.isEmpty())
            write(path, entry);
        QCOMPARE(Autostart::isEnabled(path), enabled);
    }

    void switchingOnWritesAndOffRemoves() {
        QTemporaryDir dir;
        // The autostart folder need not exist yet.
        const QString path = dir.filePath(QStringLiteral("config/autostart/skylet.desktop"));
        QVERIFY(Autostart::setEnabled(path, true, QStringLiteral("/usr/bin/skylet")));
        QVERIFY(Autostart::isEnabled(path));
        // Surrounding newlines make the match cover the whole Exec line, not a fragment of it.
        QVERIFY(read(path).contains("\nExec=/usr/bin/skylet\n"));
        QVERIFY(Autostart::setEnabled(path, false, QStringLiteral("/usr/bin/skylet")));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!Autostart::isEnabled(path));
        // Off when already off is no failure.
        QVERIFY(Autostart::setEnabled(path, false, QStringLiteral("/usr/bin/skylet")));
    }

    void switchingOnReplacesAHiddenEntry() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("skylet.desktop"));
        write(path, "[Desktop Entry]\nType=Application\nExec=skylet\nHidden=true\n");
        QVERIFY(Autostart::setEnabled(path, true, QStringLiteral("/usr/bin/skylet")));
        QVERIFY(Autostart::isEnabled(path));
        // The rewritten entry drops the Hidden key altogether rather than setting it to false.
        QVERIFY(!read(path).contains("Hidden"));
    }

    void executablePathsAreQuoted_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QByteArray>("exec");

        // A path with no blank or special character is written unquoted.
        QTest::newRow("plain") << QStringLiteral("/opt/skylet-1.0/bin/skylet")
                               << QByteArray("Exec=/opt/skylet-1.0/bin/skylet");
        QTest::newRow("blank") << QStringLiteral("/home/me/my apps/skylet")
                               << QByteArray("Exec=\"/home/me/my apps/skylet\"");
        // Inside quotes $, ` and " are escaped by a backslash, and every backslash of the Exec
        // value is doubled once more as a desktop-entry string.
        QTest::newRow("dollar") << QStringLiteral("/tmp/$x/skylet")
                                << QByteArray("Exec=\"/tmp/\\\\$x/skylet\"");
        // The quote follows the same rule: " becomes \", then \\", inside the surrounding quotes.
        QTest::newRow("quote") << QStringLiteral("/tmp/a\"b/skylet")
                               << QByteArray("Exec=\"/tmp/a\\\\\"b/skylet\"");
        // A field code would be expanded by the session.
        QTest::newRow("percent") << QStringLiteral("/tmp/100%/skylet")
                                 << QByteArray("Exec=\"/tmp/100%%/skylet\"");
    }
    void executablePathsAreQuoted() {
        QFETCH(QString, executable);
        QFETCH(QByteArray, exec);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("skylet.desktop"));
        QVERIFY(Autostart::setEnabled(path, true, executable));
        const QByteArray text = read(path);
        // On failure the whole file text is printed.
        QVERIFY2(text.contains(QByteArray('\n' + exec + '\n')), text.constData());

        // The validator check comes after the Exec check, so a missing tool skips only the
        // validation.
        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess validate;
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished());
        QVERIFY2(validate.exitCode() == 0, validate.readAllStandardOutput().constData());
    }

    void aPathNoEntryCanHoldIsRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("skylet.desktop"));
        // The newline would split the Exec value into a second Hidden=true line; setEnabled
        // returns false and leaves no file behind.
        QVERIFY(!Autostart::setEnabled(path, true, QStringLiteral("/tmp/a\nHidden=true/skylet")));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
