// Deleting a folder of 10,000 keys from a local S3 server (s3rver from tests/e2e): Skylet's
// count and batches of 1,000 against "aws s3 rm --recursive" alone, in turns in the same run:
//   build/release/bench/bench_deletes
// Goal: Skylet takes at most 1.2 times the tool's time.
#include "models/TransferQueue.h"
#include "services/S3Deletes.h"
#include "support/Loopback.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int keyCount = 10'000;

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// s3rver and a wrapper tool that points the aws tool at it.
struct Server {
    QTemporaryDir home;
    QProcess server;
    QString tool;
    QString bucket = home.filePath(QStringLiteral("data/bk"));
    int port = test::freePort();

    Server() {
        QDir().mkpath(bucket);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NODE_OPTIONS"),
                           QStringLiteral("--openssl-legacy-provider"));
        server.setProcessEnvironment(environment);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        server.start(QStringLiteral(SKYLET_E2E_DIR "/node_modules/.bin/s3rver"),
                     {QStringLiteral("-d"), home.filePath(QStringLiteral("data")),
                      QStringLiteral("-a"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                      QString::number(port), QStringLiteral("--silent"),
                      QStringLiteral("--configure-bucket"), QStringLiteral("bk")});
        const QDeadlineTimer deadline(30'000);
        while (!test::accepts(port) && !deadline.hasExpired())
            QThread::msleep(100);
        tool = home.filePath(QStringLiteral("aws"));
        writeFile(tool, "#!/bin/sh\nexec /usr/bin/aws --endpoint-url http://127.0.0.1:" +
                            QByteArray::number(port) + " \"$@\"\n");
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(home.filePath(QStringLiteral("config")), "[profile b]\nregion = us-east-1\n");
        writeFile(home.filePath(QStringLiteral("credentials")),
                  "[b]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n");
        qputenv("AWS_CONFIG_FILE", home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("AWS_SHARED_CREDENTIALS_FILE",
                home.filePath(QStringLiteral("credentials")).toLocal8Bit());
    }
    ~Server() {
        server.terminate();
        server.waitForFinished(10'000);
    }

    // The folder's keys, written straight into s3rver's store as the end-to-end tests do.
    void fill() const {
        const QByteArray body = "x";
        const QByteArray md5 = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
        const QByteArray metadata = "{\n  \"content-type\": \"binary/octet-stream\"\n}";
        for (int i = 0; i < keyCount; ++i) {
            const QString path = bucket + QStringLiteral("/gone/k%1").arg(i);
            writeFile(path + QStringLiteral("._S3rver_object"), body);
            writeFile(path + QStringLiteral("._S3rver_object.md5"), md5);
            writeFile(path + QStringLiteral("._S3rver_metadata.json"), metadata);
        }
    }
    [[nodiscard]] AWSContext context() const {
        return AWSContext{Runner{tool, {}}, QStringLiteral("b"), QStringLiteral("us-east-1")};
    }
};

Server& server() {
    static Server instance;
    return instance;
}

QCoro::Task<> listInto(S3Deletes::Listed* out, bool* done) {
    *out =
        co_await S3Deletes::list(server().context(), QStringLiteral("bk"), QStringLiteral("gone/"));
    *done = true;
}

void BM_ToolRemoveRecursive(benchmark::State& state) {
    for (auto _ : state) {
        server().fill();
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(server().tool,
                      {QStringLiteral("s3"), QStringLiteral("rm"), QStringLiteral("s3://bk/gone/"),
                       QStringLiteral("--recursive"), QStringLiteral("--profile"),
                       QStringLiteral("b")});
        process.waitForFinished(-1);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (process.exitCode() != 0)
            state.SkipWithError(process.readAllStandardError().constData());
    }
}

// The whole of a folder's deletion as the window does it: the count, then the batches.
void BM_SkyletDelete(benchmark::State& state) {
    for (auto _ : state) {
        server().fill();
        QElapsedTimer clock;
        clock.start();
        S3Deletes::Listed listed;
        bool counted = false;
        QCoro::Task<> counting = listInto(&listed, &counted);
        while (!counted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents,
                                            50);
        TransferQueue queue(QStringLiteral("bk"), server().context());
        const quint64 id = queue.remove(QStringLiteral("gone"), listed.keys);
        while (!queue.row(id)->isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents,
                                            50);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const TransferRow& row = *queue.row(id);
        if (row.state != TransferRow::State::done || listed.keys.size() != keyCount) {
            const QByteArray why = QByteArray::number(listed.keys.size()) + " keys listed, " +
                                   QByteArray::number(row.done) +
                                   " deleted: " + row.message.toUtf8();
            state.SkipWithError(why.constData());
        }
    }
}

} // namespace

// In turns, so both see the same machine.
BENCHMARK(BM_ToolRemoveRecursive)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_SkyletDelete)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
