#pragma once

#include "core/AWSContext.h"
#include "core/AWSProfiles.h"
#include "core/CallerIdentity.h"
#include "core/HistoryStore.h"
#include "core/Resource.h"
#include "core/RunnerOutput.h"
#include "core/ServiceKind.h"
#include "core/TaskGroup.h"
#include "core/TaskHandle.h"
#include "models/ActionOutcome.h"
#include "models/AuthState.h"
#include "models/SectionState.h"
#include "services/CostHistory.h"
#include "services/CostReport.h"
#include "services/S3Client.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
        // The waits between the reloads that follow an action; the monotonic sleepFor when
        // null. A cancelled wait throws CancelledError.
        std::function<QCoro::Task<>(std::chrono::milliseconds, std::stop_token)> sleep;
        // The time spend is asked for and aged by; the system clock when null.
        std::function<QDateTime()> now;
        // Names the distribution, for the line that installs a missing tool; the system's when
        // empty.
        QString osReleasePath;
        // Runs of the tool at a time while every region loads; chosen from the cores when none.
        std::optional<int> regionRuns;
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
    // Why a profile file that exists gave nothing ("Can't read …: Permission denied").
    [[nodiscard]] const QStringList& profileNotes() const noexcept { return m_profileNotes; }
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
    // A bucket browser's client for that profile and region, none until the tool is located.
    // Its listings and downloads go into the history; its previews do not. (AppStateS3.cpp)
    [[nodiscard]] std::optional<S3Client> s3(const QString& profile, const QString& region) const;

    // Identity and sign-in
    [[nodiscard]] const AuthState& auth() const noexcept { return m_auth; }
    [[nodiscard]] const std::optional<CallerIdentity>& identity() const noexcept {
        return m_identity;
    }
    [[nodiscard]] bool isLoggingIn() const noexcept { return static_cast<bool>(m_loginTask); }
    [[nodiscard]] std::optional<QStringList> loginArguments() const;
    // Checks who the user is. A check for the same profile that is still running answers the
    // call too; only the newest check may change the state. Before the tool has been looked
    // for, waits for start-up, which checks by itself.
    QCoro::Task<> checkAuth();
    void login();
    // Ends a running sign-in (SIGTERM to the tool) and reports "Login cancelled.".
    void cancelLogin();
    // The selected profile's sign-in session has ended (its token expired): shows it signed
    // out at once with message, instead of at the next failed run. Ignored while signing in
    // or when not signed in. (AppStateSession.cpp)
    void endSession(const QString& message);

    // Sections the user has expanded, persisted.
    [[nodiscard]] const QSet<ServiceKind>& expanded() const noexcept { return m_expanded; }
    void setExpanded(const QSet<ServiceKind>& expanded);

    // Whether the spend-history panel covers the tab content.
    [[nodiscard]] bool costHistoryOpen() const noexcept { return m_costHistoryOpen; }
    void setCostHistoryOpen(bool open);

    [[nodiscard]] HistoryStore& history() noexcept { return *m_history; }
    // The preferences store, for views that keep a setting of their own.
    [[nodiscard]] QSettings& settings() const noexcept { return *m_services.settings; }

    // Resource sections, defined in AppStateSections.cpp. A kind that was never touched reads
    // as a fresh SectionState.
    [[nodiscard]] const QHash<ServiceKind, SectionState>& sections() const noexcept {
        return m_sections;
    }
    [[nodiscard]] SectionState section(ServiceKind kind) const { return m_sections.value(kind); }
    // The adapter for a kind in the current context; none without the tool or a sign-in, so
    // nothing is ever asked of an account that is not signed in.
    [[nodiscard]] std::unique_ptr<ResourceProvider> provider(ServiceKind kind) const;
    // Loads one kind. Loads of different kinds run side by side; a result that arrives after
    // the profile or region changed is dropped. A load of the same kind for the same profile
    // and region that is still running answers the call instead of a second run. The load runs
    // to its end even when the returned task is dropped.
    QCoro::Task<> refresh(ServiceKind kind);
    // Starts a load of every expanded kind without waiting for them.
    void refreshExpanded();
    [[nodiscard]] bool isExpanded(ServiceGroup group) const;
    // Opens or closes a group; opening loads its kinds that have not loaded yet.
    void toggle(ServiceGroup group);
    // Runs an action (already confirmed by the user), then reloads the kind and keeps
    // reloading at widening intervals while the resource is still changing. Runs to its end
    // even when the returned task is dropped.
    QCoro::Task<> perform(ResourceAction action, Resource resource, ServiceKind kind);
    // The status of a listed resource by its key (Resource::key), none when it is not listed.
    [[nodiscard]] std::optional<ResourceStatus> status(const QString& key, ServiceKind kind) const;

    // All Regions, defined in AppStateRegions.cpp: every section lists the enabled regions of
    // the account, each row carrying its region. Chosen per profile and persisted.
    [[nodiscard]] bool allRegions() const;
    void setAllRegions(bool all);
    // The regions being shown: those listed as enabled, or the profile's own when the list
    // failed. Empty until listed, and outside All Regions.
    [[nodiscard]] const QStringList& regions() const noexcept { return m_regions; }
    // Why the region list failed; the sections then show the profile's region alone.
    [[nodiscard]] const std::optional<QString>& regionsError() const noexcept {
        return m_regionsError;
    }
    struct RegionProgress {
        int loaded = 0; // regions with nothing left to load
        int total = 0;
        bool loading = false; // some region still has a load queued or running

        friend bool operator==(const RegionProgress&, const RegionProgress&) = default;
    };
    [[nodiscard]] RegionProgress regionProgress() const;
    // Lists the regions again and reloads every section in them.
    void retryRegions();
    // Loads one kind in one region again (the Retry of a region's error line).
    QCoro::Task<> refreshRegion(ServiceKind kind, QString region);
    // Running instances and databases outside the selected region, from the last time every
    // region was loaded for this profile.
    struct OtherRegions {
        int instances = 0;
        int databases = 0;
        int regions = 0; // regions holding any of them

        friend bool operator==(const OtherRegions&, const OtherRegions&) = default;
    };
    [[nodiscard]] OtherRegions otherRegions() const;
    // How many runs load regions side by side.
    [[nodiscard]] int regionRuns() const noexcept { return m_services.regionRuns.value_or(1); }
    // One run per core: each start of the tool is a Python process that keeps a core busy for
    // a third to half a second, so more would only queue for the processor and stall the
    // desktop; at least two so one run's network wait overlaps another's start, and at most
    // eight to bound memory and the service's request rate.
    [[nodiscard]] static int defaultRegionRuns() noexcept;

    // The waits after an action, in order: eight at most, three minutes in all.
    static constexpr std::array<std::chrono::seconds, 8> settleWaits{
        std::chrono::seconds(5),  std::chrono::seconds(10), std::chrono::seconds(15),
        std::chrono::seconds(30), std::chrono::seconds(30), std::chrono::seconds(30),
        std::chrono::seconds(30), std::chrono::seconds(30)};

    // Spend, defined in AppStateCosts.cpp. Cost Explorer charges per request: at most one
    // request of each kind runs, and results younger than costReuseAge are reused unless forced.
    static constexpr std::chrono::seconds costReuseAge{21600};

    [[nodiscard]] const std::optional<CostReport>& costs() const noexcept { return m_costs; }
    [[nodiscard]] const std::optional<QString>& costsError() const noexcept { return m_costsError; }
    [[nodiscard]] bool isLoadingCosts() const noexcept { return static_cast<bool>(m_costsTask); }
    void refreshCosts(bool force);

    [[nodiscard]] const std::optional<CostHistory>& costHistory() const noexcept {
        return m_costHistory;
    }
    [[nodiscard]] const std::optional<QString>& costHistoryError() const noexcept {
        return m_costHistoryError;
    }
    [[nodiscard]] bool isLoadingCostHistory() const noexcept {
        return static_cast<bool>(m_costHistoryTask);
    }
    // Opens or closes the spend-history panel; opening loads the history unless it is recent.
    void toggleCostHistory();
    void loadCostHistory(bool force);

Q_SIGNALS:
    void awsURLChanged();
    void locatedChanged();
    void profilesChanged();
    void profileNotesChanged();
    void selectedProfileNameChanged();
    void authChanged();
    void identityChanged();
    void loginTaskChanged();
    void expandedChanged();
    void costHistoryOpenChanged();
    // One kind's section changed, or was dropped with the others.
    void sectionChanged(ServiceKind kind);
    // A followed action ended: the resource settled, the waits ran out, or the action failed.
    // Not sent when the profile or region changed meanwhile.
    void actionSettled(const ActionOutcome& outcome);
    void costsChanged();
    void costsErrorChanged();
    void costsTaskChanged();
    void costHistoryChanged();
    void costHistoryErrorChanged();
    void costHistoryTaskChanged();
    void allRegionsChanged();
    void regionsChanged();
    void regionsErrorChanged();
    void regionProgressChanged();
    void otherRegionsChanged();

private:
    static QCoro::Task<> bootstrapBody(QPointer<AppState> self, std::stop_token stop);
    static QCoro::Task<> checkAuthBody(QPointer<AppState> self, AWSContext context,
                                       quint64 generation, std::stop_token stop);
    static QCoro::Task<> loginBody(QPointer<AppState> self, AWSContext context,
                                   QStringList arguments, std::stop_token stop);
    static QCoro::Task<> reloadProfilesBody(QPointer<AppState> self);
    static QCoro::Task<> selectProfileBody(QPointer<AppState> self, QString name);
    static QCoro::Task<> refreshAllBody(QPointer<AppState> self);
    static QCoro::Task<> refreshBody(QPointer<AppState> self, ServiceKind kind,
                                     std::stop_token stop);
    static QCoro::Task<> performBody(QPointer<AppState> self, ResourceAction action,
                                     Resource resource, ServiceKind kind, std::stop_token stop);
    static QCoro::Task<> regionsBody(QPointer<AppState> self, AWSContext context,
                                     quint64 generation, std::stop_token stop);
    static QCoro::Task<> regionWorker(QPointer<AppState> self, quint64 generation,
                                      std::stop_token stop);
    static QCoro::Task<> costsBody(QPointer<AppState> self, AWSContext context, QDateTime now,
                                   std::stop_token stop);
    static QCoro::Task<> costHistoryBody(QPointer<AppState> self, AWSContext context, QDateTime now,
                                         std::stop_token stop);

    [[nodiscard]] Runner runner(bool recorded) const;
    // The adapter for a kind in an explicit region of the selected profile, when signed in.
    [[nodiscard]] std::unique_ptr<ResourceProvider> provider(ServiceKind kind,
                                                             const QString& region) const;

    // One kind of one region waiting for, or holding, a run.
    struct RegionJob {
        ServiceKind kind = ServiceKind::ec2;
        QString region;
        std::vector<Completion<>> waiters; // those that asked for this load
    };
    // Loads a kind in every region; the regions are listed first when unknown.
    QCoro::Task<> loadAllRegions(ServiceKind kind);
    // Queues a kind's load in one region. join lets a queued or running load answer instead.
    Completion<> enqueueRegion(ServiceKind kind, const QString& region, bool join);
    void startRegionWorkers();
    void regionLoaded(RegionJob job, std::optional<QList<Resource>> resources,
                      const QString& failure);
    void listRegions();
    void setRegions(QStringList regions);
    void setRegionsError(std::optional<QString> error);
    // Drops every region load, queued or running; their waiters are let go.
    void dropRegionLoads();
    // Remembers what runs where for the badge of other regions.
    void countRunning(ServiceKind kind, const QString& region, const QList<Resource>& resources);
    // Whether resources of kind are the same in every region (S3 lists every bucket anywhere).
    [[nodiscard]] static bool isAccountWide(ServiceKind kind) noexcept {
        return kind == ServiceKind::s3;
    }
    // Reloads after an action: the resource's own region in All Regions, else the kind.
    QCoro::Task<> reloadAfterAction(ServiceKind kind, const QString& region);
    // Starts a load of kind; join lets a running load for the same account answer instead.
    QCoro::Task<> load(ServiceKind kind, bool join);
    // Whether the selected profile and region are still these.
    [[nodiscard]] bool isCurrent(const QString& profile, const QString& region) const;
    // Makes every running identity check stale: its answer no longer reflects the account.
    void outdateAuthChecks() noexcept { ++m_authGeneration; }
    void setAWSURL(std::optional<QString> url);
    void setLocated(bool located);
    void setProfiles(QList<AWSProfile> profiles);
    void setProfileNotes(QStringList notes);
    void setSelectedProfileName(const QString& name);
    void setAuth(AuthState auth);
    void setIdentity(std::optional<CallerIdentity> identity);
    void setLoginTask(TaskHandle task);
    // Applies change to the kind's section (created fresh if absent) and signals a real change.
    template <class Change>
    void updateSection(ServiceKind kind, Change&& change);
    // Drops every section and cancels their loads: they belong to another profile or region.
    void clearSections();
    // Tells how a followed action ended, with the resource as now listed.
    void settled(ServiceKind kind, ResourceAction action, const QString& id, const QString& name,
                 std::optional<QString> error);
    [[nodiscard]] QDateTime now() const;
    void setCosts(std::optional<CostReport> costs);
    void setCostsError(std::optional<QString> error);
    void setCostsTask(TaskHandle task);
    void setCostHistory(std::optional<CostHistory> history);
    void setCostHistoryError(std::optional<QString> error);
    void setCostHistoryTask(TaskHandle task);
    void resetCosts();

    Services m_services;
    std::unique_ptr<HistoryStore> m_history;
    std::optional<QString> m_awsURL;
    bool m_located = false;
    TaskHandle m_bootstrapTask;
    QList<AWSProfile> m_profiles;
    QStringList m_profileNotes;
    QString m_selectedProfile;
    std::optional<CallerIdentity> m_identity;
    AuthState m_auth;
    TaskHandle m_loginTask;
    // The running identity check, the profile it asks about and its generation: a check may
    // write only while its generation is the newest.
    TaskHandle m_authCheck;
    QString m_authCheckProfile;
    quint64 m_authCheckGeneration = 0;
    quint64 m_authGeneration = 0;
    QSet<ServiceKind> m_expanded;
    bool m_costHistoryOpen = false;
    QHash<ServiceKind, SectionState> m_sections;
    // One load per kind at a time, with the account it loads; cancelled when the sections are
    // dropped.
    struct Load {
        QString profile;
        QString region;
        TaskHandle task;
    };
    std::array<Load, allServiceKinds.size()> m_loads;
    TaskGroup m_actions; // actions and the reloads that follow them
    // Raised whenever the sections are dropped: work started before belongs to another view.
    quint64 m_sectionsGeneration = 0;
    QStringList m_allRegionsProfiles; // the profiles shown with every region, persisted
    QStringList m_regions;
    std::optional<QString> m_regionsError;
    TaskHandle m_regionsTask;
    QSet<ServiceKind> m_awaitingRegions; // kinds to load once the regions are known
    std::deque<RegionJob> m_regionQueue;
    QSet<QString> m_runningRegionJobs;                       // kind and region of each running load
    QHash<QString, int> m_regionPending;                     // region: queued and running loads
    std::array<int, allServiceKinds.size()> m_kindPending{}; // kind: queued and running loads
    std::array<std::vector<Completion<>>, allServiceKinds.size()> m_kindWaiters;
    int m_regionWorkerCount = 0;
    TaskGroup m_regionWorkers;
    struct RunningCount {
        int instances = 0;
        int databases = 0;
    };
    // profile: region: what ran there at the last load of every region
    QHash<QString, QHash<QString, RunningCount>> m_runningElsewhere;
    std::optional<CostReport> m_costs;
    std::optional<QString> m_costsError;
    TaskHandle m_costsTask;
    std::optional<CostHistory> m_costHistory;
    std::optional<QString> m_costHistoryError;
    TaskHandle m_costHistoryTask;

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

// Shared by the files that make up AppState's sections.
template <class Change>
void AppState::updateSection(ServiceKind kind, Change&& change) {
    auto entry = m_sections.find(kind);
    if (entry == m_sections.end())
        entry = m_sections.insert(kind, SectionState{});
    const SectionState before = *entry;
    std::forward<Change>(change)(*entry);
    if (*entry != before)
        Q_EMIT sectionChanged(kind);
}
