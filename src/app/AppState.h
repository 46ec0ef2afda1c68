#pragma once

#include "app/AuthState.h"
#include "core/AWSContext.h"
#include "core/AWSProfiles.h"
#include "core/CallerIdentity.h"
#include "core/HistoryStore.h"
#include "core/RunnerOutput.h"
#include "core/ServiceKind.h"
#include "core/TaskHandle.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the app knows at any moment, shared by the panel and every window. Lives on the GUI
// thread; every property has a change signal that fires only when the value really changes.
class AppState final : public QObject {
    Q_OBJECT

public:
    // Collaborators, swapped by tests.
    struct Services {
        // Finds the aws tool once per launch.
        std::function<QCoro::Task<std::optional<QString>>()> locateAWS;
        // Preferences; the user's own store when null.
        std::shared_ptr<QSettings> settings;
        // Command history file; the default location when empty.
        QString historyURL;
    };

    struct Contexts {
        AWSContext recorded;   // runs go into the history
        AWSContext unrecorded; // runs leave no trace
    };

    explicit AppState(Services services = {}, QObject* parent = nullptr);
    ~AppState() override;

    // Start-up and the tool
    [[nodiscard]] const std::optional<QString>& awsURL() const noexcept { return m_awsURL; }
    [[nodiscard]] bool located() const noexcept { return m_located; }
    // Finds the tool, loads profiles and checks sign-in, once per object; every caller awaits
    // the same work.
    QCoro::Task<> bootstrap();

    // Profiles and region
    [[nodiscard]] const QList<AWSProfile>& profiles() const noexcept { return m_profiles; }
    [[nodiscard]] const QString& selectedProfileName() const noexcept { return m_selectedProfile; }
    [[nodiscard]] QString region() const;
    // Re-reads the profile files (off the GUI thread) and repairs the selection.
    QCoro::Task<> reloadProfiles();
    QCoro::Task<> selectProfile(QString name);
    QCoro::Task<> refreshAll();

    // Account contexts: snapshots of the profile and region at the time of the call.
    [[nodiscard]] std::optional<AWSContext> aws() const;
    [[nodiscard]] std::optional<Contexts> contexts(const QString& profile,
                                                   const QString& region) const;

    // Identity and sign-in
    [[nodiscard]] const AuthState& auth() const noexcept { return m_auth; }
    [[nodiscard]] const std::optional<CallerIdentity>& identity() const noexcept {
        return m_identity;
    }
    [[nodiscard]] bool isLoggingIn() const noexcept { return static_cast<bool>(m_loginTask); }
    [[nodiscard]] std::optional<QStringList> loginArguments() const;
    QCoro::Task<> checkAuth();
    void login();
    // Ends a running sign-in (SIGTERM to the tool) and reports "Login cancelled.".
    void cancelLogin();

    // Sections the user has expanded, persisted.
    [[nodiscard]] const QSet<ServiceKind>& expanded() const noexcept { return m_expanded; }
    void setExpanded(const QSet<ServiceKind>& expanded);

    // Whether the spend-history panel covers the tab content.
    [[nodiscard]] bool costHistoryOpen() const noexcept { return m_costHistoryOpen; }
    void setCostHistoryOpen(bool open);

    [[nodiscard]] HistoryStore& history() noexcept { return *m_history; }

Q_SIGNALS:
    void awsURLChanged();
    void locatedChanged();
    void profilesChanged();
    void selectedProfileNameChanged();
    void authChanged();
    void identityChanged();
    void loginTaskChanged();
    void expandedChanged();
    void costHistoryOpenChanged();

private:
    static QCoro::Task<> bootstrapBody(QPointer<AppState> self, std::stop_token stop);
    static QCoro::Task<> checkAuthBody(QPointer<AppState> self);
    static QCoro::Task<> loginBody(QPointer<AppState> self, AWSContext context,
                                   QStringList arguments, std::stop_token stop);
    static QCoro::Task<> reloadProfilesBody(QPointer<AppState> self);
    static QCoro::Task<> selectProfileBody(QPointer<AppState> self, QString name);
    static QCoro::Task<> refreshAllBody(QPointer<AppState> self);

    [[nodiscard]] Runner runner(bool recorded) const;
    void setAWSURL(std::optional<QString> url);
    void setLocated(bool located);
    void setProfiles(QList<AWSProfile> profiles);
    void setSelectedProfileName(const QString& name);
    void setAuth(AuthState auth);
    void setIdentity(std::optional<CallerIdentity> identity);
    void setLoginTask(TaskHandle task);

    Services m_services;
    std::unique_ptr<HistoryStore> m_history;
    std::optional<QString> m_awsURL;
    bool m_located = false;
    TaskHandle m_bootstrapTask;
    QList<AWSProfile> m_profiles;
    QString m_selectedProfile;
    std::optional<CallerIdentity> m_identity;
    AuthState m_auth;
    TaskHandle m_loginTask;
    QSet<ServiceKind> m_expanded;
    bool m_costHistoryOpen = false;

    // Command runner, defined in AppStateRunner.cpp: the line in the box, the outcome of the
    // last run and the lines run lately. One run at a time; its task is present exactly while
    // it runs.
public:
    static constexpr qsizetype recentLimit = 5;

    [[nodiscard]] const QString& runnerCommand() const noexcept { return m_runnerCommand; }
    void setRunnerCommand(const QString& command);
    [[nodiscard]] const std::optional<RunnerOutput>& runnerOutput() const noexcept {
        return m_runnerOutput;
    }
    [[nodiscard]] const std::optional<QString>& runnerError() const noexcept {
        return m_runnerError;
    }
    [[nodiscard]] bool isRunningCommand() const noexcept { return static_cast<bool>(m_runnerTask); }
    // Newest first, distinct, at most recentLimit; kept in memory only.
    [[nodiscard]] const QStringList& recentCommands() const noexcept { return m_recentCommands; }
    // Runs runnerCommand with the selected profile and region unless the line sets them. Does
    // nothing while a run is in progress, without the tool, or for a blank line.
    void startRun();
    // Stops the running command (SIGTERM to the tool); the run then ends as "Cancelled.".
    void cancelRun();

Q_SIGNALS:
    void runnerCommandChanged();
    void runnerOutputChanged();
    void runnerErrorChanged();
    void runnerTaskChanged();
    void recentCommandsChanged();

private:
    static QCoro::Task<> runBody(QPointer<AppState> self, Runner runner, QStringList arguments,
                                 QElapsedTimer clock, std::stop_token stop);
    void setRunnerOutput(std::optional<RunnerOutput> output);
    void setRunnerError(std::optional<QString> error);
    void setRunnerTask(TaskHandle task);
    void setRecentCommands(QStringList commands);

    QString m_runnerCommand = QStringLiteral("sts get-caller-identity");
    std::optional<RunnerOutput> m_runnerOutput;
    std::optional<QString> m_runnerError;
    TaskHandle m_runnerTask;
    QStringList m_recentCommands;
};
