// Records history entries into the file named by its argument as fast as it can, until it is
// killed. The crash-safety test kills it at random moments and inspects what is left on disk.

#include "core/HistoryStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: history_writer FILE\n", stderr);
        return 2;
    }
    HistoryStore store(arguments[1]);
    // exitCode carries a running number across restarts, so the test can tell a whole snapshot
    // (a gapless run) from one stitched together or cut short.
    std::int32_t next = store.entries().isEmpty() ? 0 : store.entries().constFirst().exitCode + 1;
    const QString padding(200, u'x');
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;) {
        store.record({QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                      QStringLiteral("aws s3 ls s3://bucket/") + padding, next++, 0.25});
    }
}
