#pragma once

#include "models/AppState.h"
#include "support/AwaitTask.h"
#include "support/FakeAws.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// A real app state over the fake aws tool, with profile files, preferences and history in a
// temporary folder.
class AppStateHarness {
public:
    AppStateHarness() {
        qputenv("AWS_CONFIG_FILE", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("AWS_SHARED_CREDENTIALS_FILE",
                m_dir.filePath(QStringLiteral("credentials")).toLocal8Bit());
        qunsetenv("AWS_REGION");
        qunsetenv("AWS_DEFAULT_REGION");
        settings = std::make_shared<QSettings>(m_dir.filePath(QStringLiteral("prefs.ini")),
                                               QSettings::IniFormat);
        write(QStringLiteral("os-release"), "ID=debian\n");
    }
    AppStateHarness(const AppStateHarness&) = delete;
    AppStateHarness& operator=(const AppStateHarness&) = delete;
    ~AppStateHarness() {
        qunsetenv("AWS_CONFIG_FILE");
        qunsetenv("AWS_SHARED_CREDENTIALS_FILE");
    }

    void writeConfig(const QByteArray& text) const { write(QStringLiteral("config"), text); }
    void writeCredentials(const QByteArray& text) const {
        write(QStringLiteral("credentials"), text);
    }
    void writeOSRelease(const QByteArray& text) const { write(QStringLiteral("os-release"), text); }

    // tool is where the search finds aws; none means it is not installed.
    [[nodiscard]] AppState::Services
    services(std::optional<QString> tool = FakeAws::executable()) const {
        AppState::Services services;
        services.locateAWS = [tool, searches = m_searches] {
            ++*searches;
            return found(tool);
        };
        services.settings = settings;
        services.historyURL = m_dir.filePath(QStringLiteral("history.json"));
        services.osReleasePath = m_dir.filePath(QStringLiteral("os-release"));
        return services;
    }

    [[nodiscard]] std::unique_ptr<AppState>
    makeState(std::optional<QString> tool = FakeAws::executable()) const {
        return std::make_unique<AppState>(services(std::move(tool)));
    }

    // How often a state of this harness searched for the tool.
    [[nodiscard]] int locateCalls() const noexcept { return *m_searches; }

    // How often the sign-in was checked so far.
    [[nodiscard]] qsizetype identityChecks() const {
        qsizetype count = 0;
        for (const QStringList& call : aws.calls())
            count += call.mid(0, 2) ==
                     QStringList{QStringLiteral("sts"), QStringLiteral("get-caller-identity")};
        return count;
    }

    // The calls of identity checks and sign-ins, without the loads a signed-in profile starts.
    [[nodiscard]] QList<QStringList> signInCalls() const {
        QList<QStringList> calls = aws.calls();
        calls.removeIf([](const QStringList& call) {
            return call.first() != u"sts" && call.first() != u"sso" && call.first() != u"login";
        });
        return calls;
    }

private:
    // First, so it is removed last: the preferences write themselves back when destroyed.
    QTemporaryDir m_dir;

public:
    FakeAws aws;
    std::shared_ptr<QSettings> settings;

private:
    static QCoro::Task<std::optional<QString>> found(std::optional<QString> path) {
        co_return path;
    }

    void write(const QString& name, const QByteArray& text) const {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    std::shared_ptr<int> m_searches = std::make_shared<int>(0);
};
