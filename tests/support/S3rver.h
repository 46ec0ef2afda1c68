#pragma once

#include "support/Loopback.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <vector>

// A local S3 server for the end-to-end tests and benchmarks: s3rver from tests/e2e, with the
// real aws tool pointed at it.
namespace test {

// Writes bytes to path, making its folders first.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// s3rver on a free loopback port, serving home/data with the bucket "bk", a wrapper home/aws that
// passes its address to /usr/bin/aws (Debian's aws reads no endpoint from its configuration), and
// the account `profile` in home/config and home/credentials, which AWS_CONFIG_FILE and
// AWS_SHARED_CREDENTIALS_FILE name from then on. The server stops with the object.
class S3rver {
public:
    static QString program() { return QStringLiteral(SKYLET_E2E_DIR "/node_modules/.bin/s3rver"); }

    // An object written straight into the store's layout under home/data, before the server
    // starts, so that thousands need no upload.
    static bool store(const QString& home, const QString& key, const QByteArray& body) {
        const QString path = home + QStringLiteral("/data/bk/") + key;
        return writeFile(path + QStringLiteral("._S3rver_object"), body) &&
               writeFile(path + QStringLiteral("._S3rver_object.md5"),
                         QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()) &&
               writeFile(path + QStringLiteral("._S3rver_metadata.json"),
                         "{\n  \"content-type\": \"binary/octet-stream\"\n}");
    }

    S3rver(const QString& home, const QString& profile)
        : m_port(freePort()), m_tool(home + QStringLiteral("/aws")), m_profile(profile) {
        QDir().mkpath(home + QStringLiteral("/data/bk"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NODE_OPTIONS"),
                           QStringLiteral("--openssl-legacy-provider"));
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        // A run that aborts must not leave the server holding ctest's output pipe open.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start(program(),
                       {QStringLiteral("-d"), home + QStringLiteral("/data"), QStringLiteral("-a"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                        QStringLiteral("--silent"), QStringLiteral("--configure-bucket"),
                        QStringLiteral("bk")});
        const QDeadlineTimer deadline(30'000);
        while (m_port > 0 && !accepts(m_port) && !deadline.hasExpired() &&
               m_server.state() != QProcess::NotRunning)
            QThread::msleep(100);
        const QString config = home + QStringLiteral("/config");
        const QString credentials = home + QStringLiteral("/credentials");
        m_ready =
            m_port > 0 && accepts(m_port) &&
            writeFile(m_tool, "#!/bin/sh\nexec /usr/bin/aws --endpoint-url http://127.0.0.1:" +
                                  QByteArray::number(m_port) + " \"$@\"\n") &&
            QFile::setPermissions(m_tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            writeFile(config, "[profile " + profile.toUtf8() + "]\nregion = us-east-1\n") &&
            writeFile(credentials, "[" + profile.toUtf8() +
                                       "]\naws_access_key_id = S3RVER\n"
                                       "aws_secret_access_key = S3RVER\n");
        qputenv("AWS_CONFIG_FILE", config.toLocal8Bit());
        qputenv("AWS_SHARED_CREDENTIALS_FILE", credentials.toLocal8Bit());
    }
    ~S3rver() {
        m_server.terminate();
        if (!m_server.waitForFinished(10'000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    S3rver(const S3rver&) = delete;
    S3rver& operator=(const S3rver&) = delete;

    // Whether it listens and the tool and account are in place.
    [[nodiscard]] bool isReady() const noexcept { return m_ready; }
    [[nodiscard]] int port() const noexcept { return m_port; }
    // The wrapper that runs the aws tool against this server.
    [[nodiscard]] const QString& tool() const noexcept { return m_tool; }

    // Puts the file body under every key with the tool's own upload, the runs side by side as
    // each takes a while to start. Keys go in JSON, so one that looks like an option stays a
    // key. Returns what the failed runs said; empty when all went up.
    [[nodiscard]] QString upload(const QString& body, const QStringList& keys) const {
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const QString& key : keys) {
            const QJsonObject input{{QStringLiteral("Bucket"), QStringLiteral("bk")},
                                    {QStringLiteral("Key"), key}};
            auto& run = runs.emplace_back(std::make_unique<QProcess>());
            run->start(m_tool,
                       {QStringLiteral("s3api"), QStringLiteral("put-object"),
                        QStringLiteral("--cli-input-json"),
                        QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact)),
                        QStringLiteral("--body"), body, QStringLiteral("--profile"), m_profile});
        }
        QString failures;
        for (const auto& run : runs) {
            if (run->waitForFinished(120'000) && run->exitStatus() == QProcess::NormalExit &&
                run->exitCode() == 0)
                continue;
            failures +=
                run->arguments().join(u' ') + QStringLiteral(": ") +
                QString::fromUtf8(run->readAllStandardError() + run->readAllStandardOutput()) +
                u'\n';
        }
        return failures;
    }

private:
    QProcess m_server;
    int m_port;
    QString m_tool;
    QString m_profile;
    bool m_ready = false;
};

} // namespace test
