#include "core/SettingsSync.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

#include <mutex>

// What a background write shares with the filter that waits for it.
struct SettingsSync::Shared {
    std::mutex mutex;
    SettingsSync* receiver = nullptr; // cleared when the filter goes
};

void SettingsSync::install(QSettings& settings) {
    if (!settings.findChild<SettingsSync*>(QString(), Qt::FindDirectChildrenOnly))
        new SettingsSync(&settings); // owned by settings
}

SettingsSync::SettingsSync(QSettings* settings)
    : QObject(settings), m_settings(settings), m_shared(std::make_shared<Shared>()) {
    m_shared->receiver = this;
    settings->installEventFilter(this);
}

SettingsSync::~SettingsSync() {
    std::scoped_lock lock(m_shared->mutex);
    m_shared->receiver = nullptr;
}

bool SettingsSync::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_settings || event->type() != QEvent::UpdateRequest || m_passing)
        return QObject::eventFilter(watched, event);
    // A second request cannot come while this one is held: QSettings posts one at a time.
    QThreadPool::globalInstance()->start(
        [shared = m_shared, file = m_settings->fileName(), format = m_settings->format()] {
            QSettings(file, format).sync();
            std::scoped_lock lock(shared->mutex);
            if (shared->receiver)
                QMetaObject::invokeMethod(
                    shared->receiver, [receiver = shared->receiver] { receiver->written(); },
                    Qt::QueuedConnection);
        });
    return true;
}

void SettingsSync::written() {
    // The object's own save now only sees that the file is current, and it takes new requests
    // again.
    m_passing = true;
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_settings, &update);
    m_passing = false;
}
