// Loading the history file: any bytes on disk give a history, never a crash.
#include "FuzzCheck.h"
#include "core/HistoryStore.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A folder of its own per input: set-aside copies of damaged files pile up beside the file,
    // and after a hundred in one minute the store rightly stops writing.
    const QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("history.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    HistoryStore store(path);
    if (store.entries().isEmpty())
        return 0;
    // What loaded must survive the next save: recording one more run writes the whole history,
    // and reading it back gives exactly what the store holds.
    // A copy: record() takes its entry by reference and grows the list it would point into.
    const HistoryEntry first = store.entries().first();
    store.record(first);
    store.waitForSaved();
    const HistoryStore again(path);
    FUZZ_CHECK(again.entries() == store.entries(), QString::fromUtf8(fuzzBytes(data, size)));
    return 0;
}
