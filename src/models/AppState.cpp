/*
 * Builds the shared state from its collaborators, filling each one left empty with a system
 * default, and drives start-up: find the aws tool, read the profile files off the GUI thread, then
 * check who the user is. Profile and All Regions choices are written to the settings as they
 * change, and changing either one drops the sections so no rows of one view show under another.
 * Identity checks carry a generation that new checks and sign-ins raise, so a check that ends late
 * writes nothing. Setters signal only when the stored value, or for the sign-in task its presence,
 * really changes.
 */
#include "models/AppState.h"

#include "core/Background.h"
#include "core/CLI.h"
#include "core/Error.h"
#include "core/InstallHint.h"
#include "core/SettingsSync.h"
#include "core/Sleep.h"

#include <QMetaObject>

#include <algorithm>

namespace {

// These are keys in the persisted settings, so renaming one loses what users have already saved
// under it.
const QString selectedProfileKey = QStringLiteral("selectedProfile");
const QString expandedSectionsKey = QStringLiteral("expandedSections");
const QString allRegionsKey = QStringLiteral("allRegionsProfiles");

// The install command shown depends on the distribution family read from the os-release file.
QString notFoundMessage(const QString& osReleasePath) {
    return QStringLiteral("AWS CLI not found. Install it with `") +
           InstallHint::awsCLI(InstallHint::family(osReleasePath)) + QStringLiteral("`.");
}

// An absent value, or one stored with another type, falls back to "default"; reloadProfiles later
// replaces a name that no profile has.
QString readSelectedProfile(QSettings& settings) {
    const QVariant value = settings.value(selectedProfileKey);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return QStringLiteral("default");
}

// A missing key opens EC2 alone, and so does a value of an unexpected type. A single string reads
// as a one-item list, and unknown names are skipped, so a list holding only unknown names gives an
// empty set with every section closed.
QSet<ServiceKind> readExpanded(QSettings& settings) {
    if (!settings.contains(expandedSectionsKey))
        return {ServiceKind::ec2};
    const QVariant value = settings.value(expandedSectionsKey);
    QStringList raws;
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QString)
        raws = value.toStringList();
    else if (value.isValid())
        return {ServiceKind::ec2};
    QSet<ServiceKind> expanded;
    for (const auto& raw : raws)
        if (const auto kind = serviceKind(raw))
            expanded.insert(*kind);
    return expanded;
}

} // namespace

// Every default is filled before anything below reads it: settings must exist before
// SettingsSync::install and the reads of the stored preferences.
AppState::AppState(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    if (!m_services.locateAWS)
        m_services.locateAWS = [] { return CLI::locate(QStringLiteral("aws")); };
    if (!m_services.settings)
        m_services.settings = std::make_shared<QSettings>();
    // Choosing All Regions or a profile saves settings just as loads start; the disk must not
    // hold up the window.
    SettingsSync::install(*m_services.settings);
    if (!m_services.sleep)
        m_services.sleep = sleepFor;
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (m_services.osReleasePath.isEmpty())
        m_services.osReleasePath = QStringLiteral("/etc/os-release");
    if (m_services.historyURL.isEmpty())
        m_services.historyURL = HistoryStore::defaultURL();
    // The history store is built only after historyURL has its default.
    m_history = std::make_unique<HistoryStore>(m_services.historyURL);
    m_selectedProfile = readSelectedProfile(*m_services.settings);
    m_expanded = readExpanded(*m_services.settings);
    // A count of zero or less would start no region runs at all, so it is replaced by the count
    // chosen from the cores.
    if (!m_services.regionRuns || *m_services.regionRuns <= 0)
        m_services.regionRuns = defaultRegionRuns();
    // Any other stored type leaves the All Regions list empty.
    const QVariant all = m_services.settings->value(allRegionsKey);
    if (all.typeId() == QMetaType::QStringList || all.typeId() == QMetaType::QString)
        m_allRegionsProfiles = all.toStringList();
}

AppState::~AppState() = default;

// Start-up

QCoro::Task<> AppState::bootstrap() {
    // A process hosting automated tests starts nothing on its own.
    if (!qEnvironmentVariableIsSet("XCTestConfigurationFilePath") && !m_bootstrapTask) {
        // Only the first call starts the work; later calls find the handle set and await the same
        // finish. The body holds a QPointer so it can notice that the object is gone.
        m_bootstrapTask = TaskHandle::start(
            [self = QPointer(this)](std::stop_token stop) { return bootstrapBody(self, stop); });
    }
    return TaskHandle::awaitFinished(m_bootstrapTask.finished());
}

QCoro::Task<> AppState::bootstrapBody(QPointer<AppState> self, std::stop_token stop) {
    const auto locateAWS = self->m_services.locateAWS;
    const std::optional<QString> url = co_await locateAWS();
    // After each await the object may be destroyed or the task stopped, so both are checked before
    // touching state.
    if (!self || stop.stop_requested())
        co_return;
    self->setAWSURL(url);
    // Located means looked for, not found: it is set even when no URL came back, so checkAuth
    // stops deferring to start-up and reports the tool as missing.
    self->setLocated(true);
    // Profiles load before the check, because region() and the identity context read them.
    co_await self->reloadProfiles();
    if (!self || stop.stop_requested())
        co_return;
    co_await self->checkAuth();
}

void AppState::setAWSURL(std::optional<QString> url) {
    if (m_awsURL == url)
        return;
    m_awsURL = std::move(url);
    Q_EMIT awsURLChanged();
}

void AppState::setLocated(bool located) {
    if (m_located == located)
        return;
    m_located = located;
    Q_EMIT locatedChanged();
}

// Profiles and region

QCoro::Task<> AppState::reloadProfiles() {
    return reloadProfilesBody(QPointer(this));
}

QCoro::Task<> AppState::reloadProfilesBody(QPointer<AppState> self) {
    // The files are the user's; their size is not ours to bound, so read them off this thread.
    AWSProfiles::Loaded loaded = co_await runInBackground([] { return AWSProfiles::loadNoting(); });
    // Only destruction is checked here; this body has no stop token.
    if (!self)
        co_return;
    const QList<AWSProfile>& profiles = loaded.profiles;
    self->setProfileNotes(std::move(loaded.notes));
    self->setProfiles(profiles);
    const auto& selected = self->m_selectedProfile;
    const bool known = std::ranges::any_of(
        profiles, [&selected](const AWSProfile& profile) { return profile.name == selected; });
    // A selection no longer in the files moves to the first profile. With no profiles at all, the
    // old name stays.
    if (!profiles.isEmpty() && !known)
        self->setSelectedProfileName(profiles.first().name);
}

void AppState::setProfiles(QList<AWSProfile> profiles) {
    if (m_profiles == profiles)
        return;
    m_profiles = std::move(profiles);
    Q_EMIT profilesChanged();
}

void AppState::setProfileNotes(QStringList notes) {
    if (m_profileNotes == notes)
        return;
    m_profileNotes = std::move(notes);
    Q_EMIT profileNotesChanged();
}

void AppState::setSelectedProfileName(const QString& name) {
    // The setting is written before the equality test, so an unchanged name is stored again.
    m_services.settings->setValue(selectedProfileKey, name);
    if (m_selectedProfile == name)
        return;
    // allRegions() depends on the selected profile, so it is read before the change. Example:
    // moving from a profile in the All Regions list to one outside it emits allRegionsChanged.
    const bool wasAllRegions = allRegions();
    m_selectedProfile = name;
    Q_EMIT selectedProfileNameChanged();
    if (allRegions() != wasAllRegions)
        Q_EMIT allRegionsChanged();
}

bool AppState::allRegions() const {
    return m_allRegionsProfiles.contains(m_selectedProfile);
}

void AppState::setAllRegions(bool all) {
    if (all == allRegions())
        return;
    // The guard above returns when the profile is already listed, so no duplicate is appended.
    if (all)
        m_allRegionsProfiles << m_selectedProfile;
    else
        m_allRegionsProfiles.removeAll(m_selectedProfile);
    m_services.settings->setValue(allRegionsKey, m_allRegionsProfiles);
    // Rows of one view never show under the other.
    clearSections();
    Q_EMIT allRegionsChanged();
    // Sections reload only when signed in; otherwise no provider could answer.
    if (m_auth.is(AuthState::Kind::signedIn))
        refreshExpanded();
}

// Order of precedence: the profile's own region, then AWS_REGION, then AWS_DEFAULT_REGION, then
// us-east-1.
QString AppState::region() const {
    const auto profile = std::ranges::find(m_profiles, m_selectedProfile, &AWSProfile::name);
    if (profile != m_profiles.end() && profile->region)
        return *profile->region;
    if (qEnvironmentVariableIsSet("AWS_REGION"))
        return qEnvironmentVariable("AWS_REGION");
    if (qEnvironmentVariableIsSet("AWS_DEFAULT_REGION"))
        return qEnvironmentVariable("AWS_DEFAULT_REGION");
    return QStringLiteral("us-east-1");
}

QCoro::Task<> AppState::selectProfile(QString name) {
    return selectProfileBody(QPointer(this), std::move(name));
}

QCoro::Task<> AppState::selectProfileBody(QPointer<AppState> self, QString name) {
    if (name == self->m_selectedProfile)
        co_return;
    // The running sign-in is cancelled first, so its end cannot start a check for the profile
    // being left.
    self->cancelLogin();
    self->setSelectedProfileName(name);
    // Nothing of the previous profile may show under the new one.
    self->clearSections();
    self->resetCosts();
    co_await self->checkAuth();
}

QCoro::Task<> AppState::refreshAll() {
    return refreshAllBody(QPointer(this));
}

QCoro::Task<> AppState::refreshAllBody(QPointer<AppState> self) {
    // Start-up is still finding the tool, loading profiles and checking; it does all of this.
    if (!self->m_located) {
        co_await self->bootstrap();
        co_return;
    }
    // Profile and region are taken before the reload, which can repair the selection or change the
    // profile's region. Sections drop only when either one moved.
    const QString profile = self->m_selectedProfile;
    const QString region = self->region();
    co_await self->reloadProfiles();
    if (!self)
        co_return;
    if (self->m_selectedProfile != profile || self->region() != region)
        self->clearSections();
    // Spend is per account, whatever the region.
    if (self->m_selectedProfile != profile)
        self->resetCosts();
    co_await self->checkAuth();
}

// Account contexts

Runner AppState::runner(bool recorded) const {
    // The tool path is empty when none was found; recording stays off unless asked for.
    Runner runner{m_awsURL.value_or(QString()), {}};
    if (recorded) {
        // The store is held by QPointer, so a record queued after the store is destroyed is
        // dropped.
        runner.record = [store = QPointer(m_history.get())](const HistoryEntry& entry) {
            // The store lives on the GUI thread; a record from elsewhere is queued there.
            QMetaObject::invokeMethod(store, [store, entry] {
                if (store)
                    store->record(entry);
            });
        };
    }
    return runner;
}

std::optional<AWSContext> AppState::aws() const {
    if (!m_awsURL)
        return std::nullopt;
    return AWSContext{runner(true), m_selectedProfile, region()};
}

// Both contexts name the same profile and region and differ only in whether runs are recorded.
std::optional<AppState::Contexts> AppState::contexts(const QString& profile,
                                                     const QString& region) const {
    if (!m_awsURL)
        return std::nullopt;
    return Contexts{AWSContext{runner(true), profile, region},
                    AWSContext{runner(false), profile, region}};
}

// Identity and sign-in

std::optional<QStringList> AppState::loginArguments() const {
    // None when the tool was not found, the selected profile is unknown, or its login kind is
    // other.
    if (!m_awsURL)
        return std::nullopt;
    const auto profile = std::ranges::find(m_profiles, m_selectedProfile, &AWSProfile::name);
    if (profile == m_profiles.end())
        return std::nullopt;
    switch (profile->loginKind) {
    case LoginKind::sso:
        return QStringList{QStringLiteral("sso"), QStringLiteral("login"),
                           QStringLiteral("--profile"), profile->name};
    case LoginKind::console:
        return QStringList{QStringLiteral("login"), QStringLiteral("--profile"), profile->name};
    case LoginKind::other:
        break;
    }
    return std::nullopt;
}

QCoro::Task<> AppState::checkAuth() {
    // Before the tool has been looked for, "not found" would be premature; start-up checks as
    // soon as it knows.
    if (!m_located)
        return bootstrap();
    // A running check answers the call only if it asks about the same profile and no sign-in has
    // outdated it since.
    if (m_authCheck.isRunning() && m_authCheckProfile == m_selectedProfile &&
        m_authCheckGeneration == m_authGeneration)
        return TaskHandle::awaitFinished(m_authCheck.finished());
    // The generation is raised before the old handle is released, so a check that still completes
    // fails the generation test in checkAuthBody.
    outdateAuthChecks();
    // Releasing the previous check ends its run: its answer could no longer be used.
    m_authCheck.clear();
    const auto context = aws();
    if (!context) {
        setAuth(AuthState::failed(notFoundMessage(m_services.osReleasePath)));
        return TaskHandle::awaitFinished(m_authCheck.finished());
    }
    // A running sign-in checks by itself when it ends.
    if (m_loginTask)
        return TaskHandle::awaitFinished(m_authCheck.finished());
    // Profile and generation are stored so a later call can join this check at the test above.
    setAuth({AuthState::Kind::checking, {}});
    m_authCheckProfile = m_selectedProfile;
    m_authCheckGeneration = m_authGeneration;
    // The context is captured by value, so the check keeps asking about the profile and region it
    // started with.
    m_authCheck = TaskHandle::start([self = QPointer(this), context = *context,
                                     generation = m_authGeneration](std::stop_token stop) {
        return checkAuthBody(self, context, generation, stop);
    });
    return TaskHandle::awaitFinished(m_authCheck.finished());
}

QCoro::Task<> AppState::checkAuthBody(QPointer<AppState> self, AWSContext context,
                                      quint64 generation, std::stop_token stop) {
    // (Built beforehand: g++ 12 cannot take a braced list inside co_await.)
    QStringList query{QStringLiteral("sts"), QStringLiteral("get-caller-identity")};
    std::optional<CallerIdentity> identity;
    QString failure;
    // A thrown error leaves identity empty and its description becomes the failure shown.
    try {
        identity = co_await context.decode<CallerIdentity>(std::move(query), stop);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // Only the newest check speaks for the account: the user may have moved on, signed in or
    // asked again since this one started.
    if (!self || stop.stop_requested() || self->m_authGeneration != generation ||
        self->m_selectedProfile != context.profile || self->m_loginTask)
        co_return;
    // On success the expanded sections load and spend refreshes without forcing; on failure the
    // identity is cleared.
    if (identity) {
        self->setIdentity(std::move(identity));
        self->setAuth({AuthState::Kind::signedIn, {}});
        self->refreshExpanded();
        self->refreshCosts(false);
    } else {
        self->setIdentity(std::nullopt);
        self->setAuth(AuthState::failed(failure));
    }
}

void AppState::login() {
    const auto context = aws();
    const auto arguments = loginArguments();
    // A second sign-in is refused while one runs.
    if (!context || !arguments || m_loginTask)
        return;
    // A check that started before the sign-in would report the account as it was.
    outdateAuthChecks();
    setAuth({AuthState::Kind::loggingIn, {}});
    auto task = TaskHandle::start(
        [self = QPointer(this), context = *context, arguments = *arguments](std::stop_token stop) {
            return loginBody(self, context, arguments, stop);
        });
    // A sign-in that could not even start has already reported; keep no finished handle.
    if (task.isRunning())
        setLoginTask(std::move(task));
}

QCoro::Task<> AppState::loginBody(QPointer<AppState> self, AWSContext context,
                                  QStringList arguments, std::stop_token stop) {
    std::optional<QString> failure;
    try {
        // The tool's own sign-in, without the region and output options.
        co_await context.runner.check(arguments, stop);
    } catch (const std::exception& error) {
        failure = describe(error);
    }
    // A cancelled sign-in writes nothing: cancelLogin has already cleared the task and reported.
    if (stop.stop_requested() || !self)
        co_return;
    // The task is cleared before checkAuth, because while it is set checkAuth defers and
    // checkAuthBody drops its answer.
    self->setLoginTask({});
    // A failure is reported only if its profile is still selected; otherwise, and on success, a
    // check runs for the current profile.
    if (failure && self->m_selectedProfile == context.profile) {
        self->setAuth(AuthState::failed(*failure));
        co_return;
    }
    co_await self->checkAuth();
}

void AppState::cancelLogin() {
    if (!m_loginTask)
        return;
    // The handle is cleared right away rather than waiting for loginBody, which returns early once
    // stop is requested.
    m_loginTask.cancel();
    setLoginTask({});
    setAuth(AuthState::failed(QStringLiteral("Login cancelled.")));
}

void AppState::setAuth(AuthState auth) {
    if (m_auth == auth)
        return;
    m_auth = std::move(auth);
    Q_EMIT authChanged();
}

void AppState::setIdentity(std::optional<CallerIdentity> identity) {
    if (m_identity == identity)
        return;
    m_identity = std::move(identity);
    Q_EMIT identityChanged();
}

void AppState::setLoginTask(TaskHandle task) {
    // isLoggingIn reads presence, so the signal follows presence and not the handle's identity.
    const bool wasPresent = static_cast<bool>(m_loginTask);
    m_loginTask = std::move(task);
    if (wasPresent != static_cast<bool>(m_loginTask))
        Q_EMIT loginTaskChanged();
}

// Preferences

void AppState::setExpanded(const QSet<ServiceKind>& expanded) {
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    // The names are saved in allServiceKinds order, not set order, so the stored list does not
    // shift between runs.
    QStringList raws;
    for (const ServiceKind kind : allServiceKinds)
        if (m_expanded.contains(kind))
            raws << rawValue(kind);
    m_services.settings->setValue(expandedSectionsKey, raws);
    Q_EMIT expandedChanged();
}

void AppState::setCostHistoryOpen(bool open) {
    if (m_costHistoryOpen == open)
        return;
    m_costHistoryOpen = open;
    Q_EMIT costHistoryOpenChanged();
}
