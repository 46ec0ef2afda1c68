#include "core/SettingsSync.h"

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QByteArray onDisk(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps every thread of the shared pool busy until released, so a background save that was
// handed to it has certainly not run yet.
class BusyPool {
public:
    BusyPool() {
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            QThreadPool::globalInstance()->start([this] { m_release.acquire(); });
        m_threads = threads;
    }
    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;
    ~BusyPool() { release(); }
    void release() { m_release.release(std::exchange(m_threads, 0)); }

private:
    QSemaphore m_release;
    int m_threads = 0;
};

void deliverSaveRequests(QSettings& settings) {
    QCoreApplication::sendPostedEvents(&settings, QEvent::UpdateRequest);
}

} // namespace

class TestSettingsSync final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The save the event loop asks for does not write on this thread; the pool writes every
    // change made meanwhile, in one save, and the object's own save then finds nothing to do.
    void savesOnAnotherThreadWithNothingLost() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"prefs.ini"_s);
        QSettings settings(path, QSettings::IniFormat);
        SettingsSync::install(settings);
        BusyPool pool;
        settings.setValue(u"allRegionsProfiles"_s, QStringList{u"default"_s});
        deliverSaveRequests(settings);
        settings.setValue(u"selectedProfile"_s, u"work"_s);
        settings.setValue(u"allRegionsProfiles"_s, QStringList{u"default"_s, u"work"_s});
        deliverSaveRequests(settings);
        QVERIFY(!onDisk(path).contains("selectedProfile"));
        // Visible at once in memory all the same.
        QCOMPARE(settings.value(u"selectedProfile"_s).toString(), u"work"_s);
        pool.release();
        QTRY_VERIFY(onDisk(path).contains("selectedProfile=work"));
        QVERIFY(onDisk(path).contains("allRegionsProfiles=default, work"));
        QCOMPARE(settings.status(), QSettings::NoError);
        // Further changes are saved too: the object takes save requests again.
        settings.setValue(u"selectedProfile"_s, u"home"_s);
        QTRY_VERIFY(onDisk(path).contains("selectedProfile=home"));
    }

    // Destroying the settings (quitting) saves what the background has not yet written.
    void destructionSavesWhatIsPending() {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"prefs.ini"_s);
        BusyPool pool;
        {
            auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
            SettingsSync::install(*settings);
            settings->setValue(u"selectedProfile"_s, u"work"_s);
            deliverSaveRequests(*settings);
            QVERIFY(!onDisk(path).contains("selectedProfile"));
        }
        QVERIFY(onDisk(path).contains("selectedProfile=work"));
        pool.release();
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(onDisk(path).contains("selectedProfile=work"));
    }

    void installingTwiceInstallsOnce() {
        QTemporaryDir dir;
        QSettings settings(dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
        SettingsSync::install(settings);
        SettingsSync::install(settings);
        QCOMPARE(settings.findChildren<SettingsSync*>().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSettingsSync)
#include "tst_settingssync.moc"
