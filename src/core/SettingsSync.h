#pragma once

#include <QObject>
#include <QSettings>

#include <memory>

// Writes a QSettings object's changes to disk on a background thread. QSettings saves on its own
// thread's event loop, and its save ends with an fdatasync that can take tens of milliseconds;
// this holds that save back, writes the same file from the thread pool (QSettings objects on one
// file share their pending changes), then lets the object's own save run, which finds nothing
// left to write. Whatever is still pending when the object is destroyed it saves itself, as
// before.
class SettingsSync final : public QObject {
    Q_OBJECT

public:
    // Puts settings' saves in the background, once however often it is called; the sync is a
    // child of settings and lives as long as it does.
    static void install(QSettings& settings);
    ~SettingsSync() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shared;

    explicit SettingsSync(QSettings* settings);
    void written();

    QSettings* m_settings;
    std::shared_ptr<Shared> m_shared;
    bool m_passing = false;
};
