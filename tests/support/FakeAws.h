#pragma once

#include "support/AwaitTask.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

// Points the fake aws tool (fixtures/bin/aws) at a fresh answer folder and call log for one
// test, and reads back what it was asked.
class FakeAws {
public:
    FakeAws() {
        qputenv("FAKE_AWS_ANSWERS", m_dir.path().toLocal8Bit());
        qputenv("FAKE_AWS_LOG", logPath().toLocal8Bit());
    }
    FakeAws(const FakeAws&) = delete;
    FakeAws& operator=(const FakeAws&) = delete;
    ~FakeAws() {
        // A run ended by the test may still be noting its SIGTERM; let it finish, or it writes
        // into the folder as it is removed and keeps it alive.
        test::drainRuns(std::chrono::seconds(5));
        qunsetenv("FAKE_AWS_ANSWERS");
        qunsetenv("FAKE_AWS_LOG");
    }

    static QString executable() { return QStringLiteral(SKYLET_FIXTURES "/bin/aws"); }

    // name is the first two arguments joined by "-", e.g. "sts-get-caller-identity", optionally
    // followed by "@profile" to answer only for that profile, and by "#N" to answer only the
    // N-th call of that name.
    void answer(const QString& name, const QByteArray& out, int exitCode = 0,
                const QByteArray& err = {}, double delaySeconds = 0) const {
        write(name + QStringLiteral(".json"), out);
        write(name + QStringLiteral(".err"), err);
        write(name + QStringLiteral(".exit"), QByteArray::number(exitCode));
        if (delaySeconds > 0)
            write(name + QStringLiteral(".delay"), QByteArray::number(delaySeconds));
    }

    // Every call so far, each as its argument list.
    [[nodiscard]] QList<QStringList> calls() const {
        QFile log(logPath());
        QList<QStringList> calls;
        if (!log.open(QIODevice::ReadOnly))
            return calls;
        for (const auto& line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList arguments = QString::fromUtf8(line).split(QChar(0x1f));
            arguments.removeLast(); // each argument ends with the separator
            calls << arguments;
        }
        return calls;
    }

    // How many runs ended by SIGTERM while they waited.
    [[nodiscard]] int terminations() const {
        QFile signals(logPath() + QStringLiteral(".signals"));
        return signals.open(QIODevice::ReadOnly) ? int(signals.readAll().count("TERM")) : 0;
    }

private:
    [[nodiscard]] QString logPath() const { return m_dir.filePath(QStringLiteral("calls.log")); }

    void write(const QString& file, const QByteArray& content) const {
        QFile out(m_dir.filePath(file));
        if (out.open(QIODevice::WriteOnly))
            out.write(content);
    }

    QTemporaryDir m_dir;
};
