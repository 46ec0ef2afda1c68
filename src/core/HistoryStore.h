#pragma once

#include "core/HistoryEntry.h"

#include <QByteArrayList>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The recorded commands, newest first, mirrored to a JSON file.
class HistoryStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<HistoryEntry> entries READ entries NOTIFY entriesChanged)

public:
    static constexpr int limit = 500;

    // Loads fileURL once, keeping every entry that can be read. A file that could not be read
    // whole (cut short, damaged, foreign, too big, no read permission) is renamed aside before
    // the first save writes a new one, so history is never silently lost.
    explicit HistoryStore(QString fileURL, QObject* parent = nullptr);
    ~HistoryStore() override;

    // ~/.local/share/Skylet/history.json
    static QString defaultURL();

    [[nodiscard]] const QList<HistoryEntry>& entries() const noexcept { return m_entries; }
    [[nodiscard]] const QString& fileURL() const noexcept { return m_fileURL; }

    void record(const HistoryEntry& entry);
    void clear();

    // Blocks until every save so far is on disk. Saves run on a background thread so the GUI
    // never waits for the disk; the destructor waits too, so quitting loses nothing.
    void waitForSaved() const;

    // Where an unreadable history file was moved by the first save; empty when none was.
    [[nodiscard]] QString movedAsideTo() const;

Q_SIGNALS:
    void entriesChanged();

private:
    struct Writer;

    void load();
    void save() const;

    QString m_fileURL;
    QList<HistoryEntry> m_entries;
    // Each entry's JSON object, in step with m_entries, so a save only joins them; empty for an
    // entry that cannot be written.
    QByteArrayList m_encoded;
    std::shared_ptr<Writer> m_writer;
};
