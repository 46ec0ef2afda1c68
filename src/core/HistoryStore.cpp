#include "core/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Dates in the file count seconds from 2001-01-01T00:00:00Z, the reference date of the format's
// original platform, so files stay interchangeable.
constexpr qint64 referenceDateMSecs = 978'307'200'000;

// Far beyond any real date, but keeps the millisecond arithmetic inside qint64.
constexpr double maxAbsSeconds = 9e15;

std::optional<QUuid> decodeId(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Only the bare 8-4-4-4-12 form: QUuid would also take braces.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

std::optional<QDateTime> decodeDate(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || std::abs(seconds) > maxAbsSeconds)
        return std::nullopt;
    // The file's doubles carry more than QDateTime keeps; round so a written date reads back equal.
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(referenceDateMSecs + msecs, Qt::UTC);
}

std::optional<std::int32_t> decodeExitCode(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

std::optional<HistoryEntry> decodeEntry(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = decodeId(object.value(u"id"));
    const auto date = decodeDate(object.value(u"date"));
    const QJsonValue command = object.value(u"command");
    const auto exitCode = decodeExitCode(object.value(u"exitCode"));
    const QJsonValue duration = object.value(u"duration");
    if (!id || !date || !command.isString() || !exitCode || !duration.isDouble())
        return std::nullopt;
    return HistoryEntry{*id, *date, command.toString(), *exitCode, duration.toDouble()};
}

// More than any history this app writes (500 entries); a bigger file is read only this far, so
// start-up never stalls on it, and what follows the cut is kept in the file moved aside.
constexpr qint64 maxLoadBytes = 8 * 1024 * 1024;

struct Decoded {
    QList<HistoryEntry> entries;
    // Every byte of the file went into entries; otherwise it must not be overwritten.
    bool whole = false;
};

// The top-level elements of a JSON array's text, found without parsing them so that each can be
// read on its own. Stops at the closing bracket or where the text ends; an element cut off by the
// end is left out.
QList<QByteArrayView> arrayElements(QByteArrayView text) {
    QList<QByteArrayView> elements;
    qsizetype i = 0;
    while (i < text.size() && QChar::isSpace(static_cast<uchar>(text[i])))
        ++i;
    if (i == text.size() || text[i] != '[')
        return elements;
    qsizetype start = ++i;
    int depth = 0;
    bool inString = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        } else if ((c == ',' || c == ']') && depth == 0) {
            const QByteArrayView element = text.sliced(start, i - start).trimmed();
            if (!element.isEmpty())
                elements.append(element);
            if (c == ']')
                break;
            start = i + 1;
        }
    }
    return elements;
}

// The readable entries of a file, in file order. A strict read of the whole array comes first;
// when that fails, each element is read on its own so one bad entry, a cut-off end or a foreign
// writer's mistake costs only what is really broken.
Decoded decodeHistory(const QByteArray& bytes, bool cut) {
    Decoded decoded;
    if (!cut) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            const QJsonArray array = document.array();
            decoded.entries.reserve(array.size());
            decoded.whole = true;
            for (const QJsonValue& value : array) {
                if (auto entry = decodeEntry(value))
                    decoded.entries.append(std::move(*entry));
                else
                    decoded.whole = false;
            }
            return decoded;
        }
    }
    for (const QByteArrayView element : arrayElements(bytes)) {
        const QJsonDocument document = QJsonDocument::fromJson(element.toByteArray());
        if (!document.isObject())
            continue;
        if (auto entry = decodeEntry(document.object()))
            decoded.entries.append(std::move(*entry));
    }
    return decoded;
}

// Beside the file, named with the time it was set aside: history.json.unreadable-2026-12-13T0800,
// with a number added when that name is taken.
QString asideName(const QString& fileURL, int attempt) {
    QString name = fileURL + u".unreadable-"_s +
                   QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd'T'HHmm"_s);
    if (attempt > 0)
        name += u'-' + QString::number(attempt);
    return name;
}

// Empty when the entry cannot be written faithfully: JSON has no NaN or infinity, and a null
// written in their place would make the whole file unreadable at the next start.
QByteArray encodeEntry(const HistoryEntry& entry) {
    if (!entry.date.isValid() || !std::isfinite(entry.duration))
        return {};
    const double seconds =
        static_cast<double>(entry.date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
    const QJsonObject object{
        {QStringLiteral("id"), entry.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("date"), seconds},
        {QStringLiteral("command"), entry.command},
        {QStringLiteral("exitCode"), entry.exitCode},
        {QStringLiteral("duration"), entry.duration},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Writes the newest snapshot of the file off the GUI thread. Saves that pile up while one is
// being written collapse into the latest, which holds everything the skipped ones did.
struct HistoryStore::Writer {
    QString fileURL;
    // Set while the file on disk holds history that could not be read; it is renamed aside
    // before anything is written over it. Only the writing thread touches it after loading.
    bool moveAsideFirst = false;
    std::mutex mutex;
    QString movedAsideTo;
    std::condition_variable idle;
    std::optional<QByteArray> pending;
    bool running = false;

    static void submit(const std::shared_ptr<Writer>& writer, QByteArray bytes) {
        std::scoped_lock lock(writer->mutex);
        writer->pending = std::move(bytes);
        if (std::exchange(writer->running, true))
            return;
        QThreadPool::globalInstance()->start([writer] { writer->drain(); });
    }

    void drain() {
        for (;;) {
            QByteArray bytes;
            {
                std::scoped_lock lock(mutex);
                if (!pending) {
                    running = false;
                    idle.notify_all();
                    return;
                }
                bytes = *std::exchange(pending, std::nullopt);
            }
            write(bytes);
        }
    }

    void wait() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return !running; });
    }

    // Every failure here is silent: the list in memory stays right until quit, and the next
    // save tries again.
    void write(const QByteArray& bytes) {
        if (moveAsideFirst && !moveAside())
            return; // Never write over history that could not be read.
        QDir().mkpath(QFileInfo(fileURL).absolutePath());
        QSaveFile file(fileURL);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // QSaveFile gives the new file the old file's mode, or 0666 less the umask; narrow it
        // before the commands are in it so no one else can read them even for a moment. Best
        // effort, like the chmod after the commit: a file system without modes still gets its
        // history.
        ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
        if (file.write(bytes) != bytes.size() || !file.commit())
            return;
        QFile::setPermissions(fileURL, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    bool moveAside() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString target = asideName(fileURL, attempt);
            if (QFileInfo::exists(target))
                continue;
            if (!QFile::rename(fileURL, target))
                break;
            moveAsideFirst = false;
            std::scoped_lock lock(mutex);
            movedAsideTo = target;
            return true;
        }
        // Gone meanwhile (the user moved it): nothing left to protect.
        if (!QFileInfo(fileURL).isFile()) {
            moveAsideFirst = false;
            return true;
        }
        return false;
    }
};

HistoryStore::HistoryStore(QString fileURL, QObject* parent)
    : QObject(parent), m_fileURL(std::move(fileURL)), m_writer(std::make_shared<Writer>()) {
    m_writer->fileURL = m_fileURL;
    load();
}

HistoryStore::~HistoryStore() {
    waitForSaved();
}

void HistoryStore::waitForSaved() const {
    m_writer->wait();
}

QString HistoryStore::defaultURL() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/Skylet/history.json";
}

void HistoryStore::record(const HistoryEntry& entry) {
    m_entries.prepend(entry);
    m_encoded.prepend(encodeEntry(entry));
    if (m_entries.size() > limit) {
        m_entries.resize(limit);
        m_encoded.resize(limit);
    }
    save();
    Q_EMIT entriesChanged();
}

void HistoryStore::clear() {
    const bool changed = !m_entries.isEmpty();
    m_entries.clear();
    m_encoded.clear();
    save();
    if (changed)
        Q_EMIT entriesChanged();
}

QString HistoryStore::movedAsideTo() const {
    std::scoped_lock lock(m_writer->mutex);
    return m_writer->movedAsideTo;
}

void HistoryStore::load() {
    // Only a regular file can hold history; a folder in its place is left alone.
    const QFileInfo info(m_fileURL);
    if (!info.isFile())
        return;
    QFile file(m_fileURL);
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable (mode 000, say): what it holds is unknown, so it is kept aside too.
        m_writer->moveAsideFirst = info.size() > 0;
        return;
    }
    const QByteArray bytes = file.read(maxLoadBytes);
    const bool cut = !file.atEnd();
    auto decoded = decodeHistory(bytes, cut);
    // An empty file holds nothing to lose.
    m_writer->moveAsideFirst = !decoded.whole && !bytes.trimmed().isEmpty();
    m_entries = std::move(decoded.entries);
    m_encoded.reserve(m_entries.size());
    for (const HistoryEntry& entry : std::as_const(m_entries))
        m_encoded.append(encodeEntry(entry));
}

void HistoryStore::save() const {
    // Re-encoding 500 objects on every record costs more than the write; joining the kept
    // objects gives the same compact array.
    if (m_encoded.contains(QByteArray()))
        return;
    Writer::submit(m_writer, '[' + m_encoded.join(',') + ']');
}
