#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the machine wakes from sleep, from logind's PrepareForSleep signal on the system
// bus. Without logind (or a system bus) it stays silent.
class SleepWatcher final : public QObject {
    Q_OBJECT

public:
    explicit SleepWatcher(QDBusConnection bus = QDBusConnection::systemBus(),
                          QObject* parent = nullptr);

Q_SIGNALS:
    void woke();

private Q_SLOTS:
    // logind says true before sleeping and false after waking.
    void prepareForSleep(bool sleeping);
};
