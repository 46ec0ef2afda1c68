/*
 * For one IAM Identity Center profile, lists the accounts and roles the user can reach, lets the
 * user tick account/role pairs and name each, and writes the picks into the AWS config file as new
 * profiles. start runs loadBody, which signs in with "aws sso login" when the cached token is
 * missing or within a minute of its end. It then lists the accounts and starts concurrentRuns
 * rolesWorker tasks that share one index into them. Every change to accounts, roles or config goes
 * through rebuildPairs, which rebuilds m_pairs, m_searchText and m_indexOf in step, then refilters
 * and reproposes names. add and remove hand writeBody the config bytes as read together with their
 * replacement.
 */
#include "models/AccountFinder.h"

#include "core/AWSProfiles.h"
#include "core/Background.h"
#include "core/ConfigFile.h"
#include "core/Error.h"
#include "core/ProfileNames.h"
#include "services/SsoTokenCache.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A token this close to its end would run out during the listing.
constexpr qint64 tokenMarginSeconds = 60;

// Exactly 12 characters, each a decimal digit as QChar::isDigit sees it, which includes non-ASCII
// digits.
bool isAccountId(QStringView id) {
    return id.size() == 12 && std::ranges::all_of(id, [](QChar c) { return c.isDigit(); });
}

// Fields are joined by spaces and case-folded. Filter words hold no spaces, so a word never
// matches across two fields, and "Prod" finds "prod".
QString searchText(const AccountFinder::Pair& pair) {
    const QString text = pair.accountName + u' ' + pair.accountId + u' ' + pair.email + u' ' +
                         pair.roleName + u' ' + pair.existing.join(u' ');
    return text.toCaseFolded();
}

// An empty or all-blank filter gives no words, which all_of accepts for every pair, so every pair
// shows.
QStringList words(const QString& filter) {
    return filter.toCaseFolded().split(u' ', Qt::SkipEmptyParts);
}

} // namespace

// Unset services get defaults. The files are then read at once, so the sign-in, existing profiles
// and any config problem are known before start; the region starts as the sign-in's SSO region.
AccountFinder::AccountFinder(QString profile, Services services, QObject* parent)
    : QObject(parent), m_profile(std::move(profile)), m_services(std::move(services)) {
    if (m_services.configPath.isEmpty())
        m_services.configPath = AWSProfiles::configURL().toLocalFile();
    if (m_services.credentialsPath.isEmpty())
        m_services.credentialsPath = AWSProfiles::credentialsURL().toLocalFile();
    if (m_services.cacheDirectory.isEmpty())
        m_services.cacheDirectory = SsoTokenCache::defaultDirectory();
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTimeUtc(); };
    readFiles();
    if (m_signIn)
        m_region = m_signIn->ssoRegion;
}

// m_load's own destructor requests its stop. The workers are stopped here, and each holds a
// QPointer that reads null afterwards.
AccountFinder::~AccountFinder() {
    m_roleWorkers.cancelAll();
}

// Falls back to the start URL when the sign-in has no session name.
QString AccountFinder::sessionName() const {
    if (!m_signIn)
        return {};
    return m_signIn->session.isEmpty() ? m_signIn->startURL : m_signIn->session;
}

QDateTime AccountFinder::now() const {
    return m_services.now();
}

// Loading

void AccountFinder::start() {
    // Only a running load blocks a restart. Role workers left from an earlier load are stopped
    // before the new load begins.
    if (m_load.isRunning())
        return;
    m_roleWorkers.cancelAll();
    setError({});
    m_load = TaskHandle::start(
        [self = QPointer(this)](std::stop_token stop) { return loadBody(self, stop); });
}

void AccountFinder::cancel() {
    // Role workers can still run after the load task has ended, which is the case the loadingRoles
    // test catches.
    if (!m_load.isRunning() && m_phase != Phase::loadingRoles)
        return;
    m_load.cancel();
    m_roleWorkers.cancelAll();
    setError(u"Cancelled."_s);
    setPhase(Phase::failed);
}

QCoro::Task<> AccountFinder::loadBody(QPointer<AccountFinder> self, std::stop_token stop) {
    // QCoro tasks run eagerly, so everything up to the first co_await runs inside start() while
    // the object is alive. After each await, self and stop are checked again.
    self->readFiles();
    if (!self->m_signIn) {
        self->setError(u"%1 does not sign in through IAM Identity Center, or its sso-session "
                       "section is missing from the config file."_s.arg(self->m_profile));
        self->setPhase(Phase::failed);
        co_return;
    }
    const SsoAccounts::SignIn signIn = *self->m_signIn;
    const Runner runner = self->m_services.runner;
    const QString directory = self->m_services.cacheDirectory;
    // A token counts only with more than 60 seconds left; one that expires exactly 60 seconds from
    // now is refused and triggers a sign-in.
    const auto usable = [&](const std::optional<SsoTokenCache::Token>& token) {
        return token && self->now().secsTo(token->expiresAt) > tokenMarginSeconds;
    };
    std::optional<SsoTokenCache::Token> token =
        SsoTokenCache::readToken(directory, signIn.cacheKey);
    try {
        if (!usable(token)) {
            self->setPhase(Phase::signingIn);
            QStringList login{u"sso"_s, u"login"_s, u"--profile"_s, self->m_profile};
            co_await runner.check(std::move(login), stop);
            // A stop comes from cancel() or from destruction, and cancel() has already reported
            // it, so this returns quietly.
            if (!self || stop.stop_requested())
                co_return;
            token = SsoTokenCache::readToken(directory, signIn.cacheKey);
            // A sign-in that leaves no usable token is reported through the catch below, like any
            // other failure.
            if (!usable(token))
                throw CLIError(u"aws"_s, u"Signing in left no valid token for %1 in %2."_s.arg(
                                             self->sessionName(), directory));
        }
        self->setPhase(Phase::loadingAccounts);
        auto listing =
            SsoAccounts::listAccounts(runner, token->accessToken, signIn.ssoRegion, stop);
        QList<SsoAccounts::Account> accounts = co_await listing;
        if (!self || stop.stop_requested())
            co_return;
        self->setAccounts(std::move(accounts));
    } catch (const std::exception& error) {
        // Errors that arrive after a stop are dropped rather than replacing "Cancelled.".
        if (!self || stop.stop_requested())
            co_return;
        self->setError(describe(error));
        self->setPhase(Phase::failed);
        co_return;
    }
    // With no accounts, no worker would ever call setRoles, so the phase would never reach ready
    // by count.
    if (self->m_accounts.isEmpty()) {
        self->setPhase(Phase::ready);
        co_return;
    }
    self->setPhase(Phase::loadingRoles);
    // The workers share one queue of accounts; the list stays usable while they run.
    for (int worker = 0; worker < concurrentRuns; ++worker)
        self->m_roleWorkers.start([self, accessToken = token->accessToken](std::stop_token stop) {
            return rolesWorker(self, accessToken, stop);
        });
}

// Each pass takes the next unclaimed account. The read and the increment happen between awaits on
// one thread, so no account is taken twice. A failed listing is kept as that account's failure
// rather than thrown, so the count of answered accounts still reaches the total.
QCoro::Task<> AccountFinder::rolesWorker(QPointer<AccountFinder> self, QString token,
                                         std::stop_token stop) {
    while (self && !stop.stop_requested() && self->m_nextAccount < self->m_accounts.size()) {
        const QString accountId = self->m_accounts[self->m_nextAccount++].accountId;
        const QString ssoRegion = self->m_signIn->ssoRegion;
        QList<SsoAccounts::Role> roles;
        QString failure;
        try {
            auto listing =
                SsoAccounts::listRoles(self->m_services.runner, token, accountId, ssoRegion, stop);
            roles = co_await listing;
        } catch (const std::exception& error) {
            failure = describe(error);
        }
        // Results that arrive after a cancel or after destruction are discarded.
        if (!self || stop.stop_requested())
            co_return;
        self->setRoles(accountId, std::move(roles), failure);
    }
}

void AccountFinder::setAccounts(QList<SsoAccounts::Account> accounts) {
    // The sort is stable, so accounts with equal names keep the order the listing returned.
    std::ranges::stable_sort(accounts, [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.accountName, b.accountName) < 0;
    });
    m_accounts = std::move(accounts);
    // The role data and both counters refer to the old list, so they restart with the new one.
    m_roles.clear();
    m_roleFailures.clear();
    m_nextAccount = 0;
    m_rolesRead = 0;
    Q_EMIT progressChanged();
    rebuildPairs();
}

// Successes and failures both count in m_rolesRead. With 3 accounts, the third answer of either
// kind sets the phase to ready.
void AccountFinder::setRoles(const QString& accountId, QList<SsoAccounts::Role> roles,
                             const QString& failure) {
    std::ranges::sort(roles, {}, &SsoAccounts::Role::roleName);
    if (failure.isEmpty())
        m_roles.insert(accountId, std::move(roles));
    else
        m_roleFailures.insert(accountId, failure);
    ++m_rolesRead;
    Q_EMIT progressChanged();
    rebuildPairs();
    if (m_rolesRead == m_accounts.size())
        setPhase(Phase::ready);
}

// An account whose roles are unknown, failed or empty gives one unpickable row that carries a
// note; otherwise each role gives its own row. m_indexOf maps a pair's key to its row for the pick
// bookkeeping below.
void AccountFinder::rebuildPairs() {
    m_pairs.clear();
    m_searchText.clear();
    m_indexOf.clear();
    const auto append = [this](Pair pair) {
        m_indexOf.insert(pair.key(), m_pairs.size());
        m_searchText.append(searchText(pair));
        m_pairs.append(std::move(pair));
    };
    for (const SsoAccounts::Account& account : std::as_const(m_accounts)) {
        // The account row shows every profile for the account, looked up by the account id alone.
        Pair base{account.accountId,
                  account.accountName,
                  account.emailAddress.value_or(QString()),
                  {},
                  m_existing.value(account.accountId),
                  {},
                  false};
        const auto roles = m_roles.constFind(account.accountId);
        // A recorded failure wins. An empty role list means there are no roles for this user, and
        // no entry at all means a worker has not reached this account yet.
        if (roles == m_roles.cend() || roles->isEmpty()) {
            if (const auto failure = m_roleFailures.constFind(account.accountId);
                failure != m_roleFailures.cend())
                base.note = u"Roles unavailable: "_s + *failure;
            else if (roles != m_roles.cend())
                base.note = u"No roles for you in this account"_s;
            else
                base.note = u"Loading roles…"_s;
            append(std::move(base));
            continue;
        }
        for (const SsoAccounts::Role& role : *roles) {
            Pair pair = base;
            pair.roleName = role.roleName;
            // The role row shows the profiles that m_existing holds under the pair's key;
            // applyConfig stores the per-role entries as account/role.
            pair.existing = m_existing.value(pair.key());
            pair.pickable = true;
            // Unwritable values are checked first, so their note wins even when a profile also
            // exists.
            if (!isAccountId(pair.accountId) || !ConfigEdit::isWritableValue(pair.roleName)) {
                pair.note = u"Can't be written to the config file: odd account id or role name"_s;
                pair.pickable = false;
            } else if (!pair.existing.isEmpty()) {
                pair.note = u"Already a profile"_s;
                pair.pickable = false;
            }
            append(std::move(pair));
        }
    }
    // Picks of pairs that are gone or no longer pickable are dropped.
    for (auto pick = m_picked.begin(); pick != m_picked.end();) {
        const qsizetype index = m_indexOf.value(pick.key(), -1);
        if (index < 0 || !m_pairs[index].pickable)
            pick = m_picked.erase(pick);
        else
            ++pick;
    }
    Q_EMIT pairsChanged();
    // The indexes have changed, so the visible list and the proposals are recomputed.
    refilter();
    repropose();
}

void AccountFinder::setFilter(const QString& filter) {
    if (m_filter == filter)
        return;
    m_filter = filter;
    refilter();
}

bool AccountFinder::matches(const Pair& pair, const QStringList& words) {
    const QString text = searchText(pair);
    return std::ranges::all_of(words, [&](const QString& word) { return text.contains(word); });
}

void AccountFinder::refilter() {
    const QStringList wanted = words(m_filter);
    QList<qsizetype> visible;
    visible.reserve(m_pairs.size());
    for (qsizetype i = 0; i < m_pairs.size(); ++i) {
        const QString& text = m_searchText[i];
        if (std::ranges::all_of(wanted, [&](const QString& word) { return text.contains(word); }))
            visible.append(i);
    }
    // A rebuild that leaves the same rows visible emits no visibleChanged; pairsChanged has
    // already gone out.
    if (visible == m_visible)
        return;
    m_visible = std::move(visible);
    Q_EMIT visibleChanged();
}

// Picks and names

bool AccountFinder::isPicked(qsizetype index) const {
    // Bounds are checked here, so callers may pass any index, including -1.
    return index >= 0 && index < m_pairs.size() && m_picked.contains(m_pairs[index].key());
}

// Unpickable pairs and calls that change nothing are ignored. A new pick starts without a name of
// its own, so it gets a proposal.
void AccountFinder::setPicked(qsizetype index, bool picked) {
    if (index < 0 || index >= m_pairs.size() || !m_pairs[index].pickable ||
        isPicked(index) == picked)
        return;
    if (picked)
        m_picked.insert(m_pairs[index].key(), {});
    else
        m_picked.remove(m_pairs[index].key());
    repropose();
}

// Returns false when no shown pair is pickable, even though none is unpicked.
bool AccountFinder::allShownPicked() const {
    bool any = false;
    for (const qsizetype index : m_visible) {
        if (!m_pairs[index].pickable)
            continue;
        if (!isPicked(index))
            return false;
        any = true;
    }
    return any;
}

// Proposals are redone once, after all the changes, rather than once per pair.
void AccountFinder::setShownPicked(bool picked) {
    bool changed = false;
    for (const qsizetype index : std::as_const(m_visible)) {
        if (!m_pairs[index].pickable || isPicked(index) == picked)
            continue;
        if (picked)
            m_picked.insert(m_pairs[index].key(), {});
        else
            m_picked.remove(m_pairs[index].key());
        changed = true;
    }
    if (changed)
        repropose();
}

QString AccountFinder::name(qsizetype index) const {
    if (!isPicked(index))
        return {};
    const QString& key = m_pairs[index].key();
    const QString& own = m_picked.value(key).name;
    // An empty own name means the pick follows its proposal.
    return own.isEmpty() ? m_proposals.value(key) : own;
}

void AccountFinder::setName(qsizetype index, const QString& name) {
    if (!isPicked(index))
        return;
    Pick& pick = m_picked[m_pairs[index].key()];
    const QString trimmed = name.trimmed();
    if (pick.name == trimmed)
        return;
    // Typing exactly the proposal stores no own name. With proposal dev-admin, " dev-admin " is
    // trimmed and stored as empty, so the pick keeps following later proposals.
    pick.name = trimmed == m_proposals.value(m_pairs[index].key()) ? QString() : trimmed;
    repropose();
}

QString AccountFinder::nameProblem(qsizetype index) const {
    if (!isPicked(index))
        return {};
    // Only names the user typed are checked; a pick that still uses its proposal gets no problem
    // here.
    const QString own = m_picked.value(m_pairs[index].key()).name;
    if (own.isEmpty())
        return {};
    if (!ProfileNames::isValid(own))
        return u"Use letters, digits, \".\", \"_\", \"-\", \"+\" or \"@\", starting with a letter "
               "or digit, at most %1 characters."_s.arg(ProfileNames::maximumLength);
    // Names are compared through ProfileNames::key on both sides, against every profile in the
    // config and credentials files.
    if (m_taken.contains(ProfileNames::key(own)))
        return u"A profile named %1 exists already."_s.arg(own);
    for (auto pick = m_picked.cbegin(); pick != m_picked.cend(); ++pick)
        if (pick.key() != m_pairs[index].key() &&
            ProfileNames::key(pick->name.isEmpty() ? m_proposals.value(pick.key()) : pick->name) ==
                ProfileNames::key(own))
            return u"Another picked pair is named %1 too."_s.arg(own);
    return {};
}

void AccountFinder::repropose() {
    // The user's own names are settled first; proposals go around them, in list order.
    QSet<QString> taken = m_taken;
    for (const Pick& pick : std::as_const(m_picked))
        if (!pick.name.isEmpty())
            taken.insert(ProfileNames::key(pick.name));
    // Each proposal joins taken before the next pair is named, so later picks are proposed knowing
    // the earlier ones.
    m_proposals.clear();
    for (const Pair& pair : std::as_const(m_pairs)) {
        const auto pick = m_picked.constFind(pair.key());
        if (pick == m_picked.cend() || !pick->name.isEmpty())
            continue;
        const QString name =
            ProfileNames::propose(pair.accountName, pair.accountId, pair.roleName, taken);
        taken.insert(ProfileNames::key(name));
        m_proposals.insert(pair.key(), name);
    }
    // Emitted on every call, because any change to a pick or a name can alter the additions.
    Q_EMIT additionsChanged();
}

void AccountFinder::setRegion(const QString& region) {
    // An empty region passes regionProblem.
    const QString trimmed = region.trimmed();
    if (m_region == trimmed)
        return;
    m_region = trimmed;
    Q_EMIT additionsChanged();
}

QString AccountFinder::regionProblem() const {
    // Lowercase letters, dash-separated words, then a number: eu-west-1 and us-gov-west-1 match,
    // while EU-west-1 and eu-west do not.
    static const QRegularExpression shape(u"^[a-z]{2}(-[a-z]+)+-[0-9]+$"_s);
    if (m_region.isEmpty() || shape.match(m_region).hasMatch())
        return {};
    return u"%1 is not a region name like eu-west-1."_s.arg(m_region);
}

QList<ConfigEdit::SsoProfile> AccountFinder::additions() const {
    QList<ConfigEdit::SsoProfile> profiles;
    if (!m_signIn)
        return profiles;
    for (qsizetype i = 0; i < m_pairs.size(); ++i) {
        if (!isPicked(i))
            continue;
        const Pair& pair = m_pairs[i];
        // With a session name, the profile points at the session and leaves the start URL and SSO
        // region empty; without one, it copies them.
        profiles.append({name(i), m_signIn->session,
                         m_signIn->session.isEmpty() ? m_signIn->startURL : QString(),
                         m_signIn->session.isEmpty() ? m_signIn->ssoRegion : QString(),
                         pair.accountId, pair.roleName, m_region});
    }
    return profiles;
}

QString AccountFinder::additionText() const {
    const auto profiles = additions();
    if (profiles.isEmpty())
        return {};
    // ConfigEdit::addition renders the picked profiles against the current config bytes.
    return QString::fromUtf8(ConfigEdit::addition(m_config, profiles));
}

QString AccountFinder::addBlocker() const {
    // Returns the first reason in this order: a config problem, nothing picked, the region, the
    // first name problem in list order, then unwritable settings. An empty result means add() may
    // go ahead.
    if (!m_configProblem.isEmpty())
        return m_configProblem;
    if (m_picked.isEmpty())
        return u"Tick the accounts and roles to add."_s;
    if (!regionProblem().isEmpty())
        return regionProblem();
    for (qsizetype i = 0; i < m_pairs.size(); ++i)
        if (const QString problem = nameProblem(i); !problem.isEmpty())
            return problem;
    const auto profiles = additions();
    if (!std::ranges::all_of(profiles, ConfigEdit::isWritable))
        return u"The sign-in's settings in the config file can't be copied into a profile."_s;
    return {};
}

// The files

void AccountFinder::readFiles() {
    const ConfigFile::Read config = ConfigFile::read(m_services.configPath);
    const ConfigFile::Read credentials = ConfigFile::read(m_services.credentialsPath);
    // Credentials section names count as taken profile names in applyConfig.
    m_credentialNames = AWSProfiles::sectionNames(QString::fromUtf8(credentials.bytes));
    applyConfig(config.bytes, config.error);
}

void AccountFinder::applyConfig(QByteArray config, std::optional<QString> readError) {
    m_config = std::move(config);
    const AWSProfiles::Sections sections = AWSProfiles::parseINI(QString::fromUtf8(m_config));
    m_signIn = SsoAccounts::signIn(sections, m_profile);

    // A read error takes precedence over ConfigEdit's objection to the contents.
    QString problem;
    if (readError)
        problem = *readError;
    else if (const auto invalid = ConfigEdit::problem(m_config))
        problem = u"Skylet won't change %1: %2"_s.arg(m_services.configPath, *invalid);
    if (m_configProblem != problem) {
        m_configProblem = problem;
        Q_EMIT configProblemChanged();
    }

    m_existing.clear();
    m_taken.clear();
    for (const QString& name : std::as_const(m_credentialNames))
        m_taken.insert(ProfileNames::key(name));
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        QString name;
        // Only "default" and "profile NAME" sections name profiles. mid(8) drops the eight
        // characters of "profile ", and trimmed removes any further spaces.
        if (section.key() == u"default")
            name = section.key();
        else if (section.key().startsWith(u"profile "))
            name = section.key().mid(8).trimmed();
        else
            continue;
        m_taken.insert(ProfileNames::key(name));
        const QString account = section->value(u"sso_account_id"_s);
        if (account.isEmpty())
            continue;
        const QString role = section->value(u"sso_role_name"_s);
        // Each SSO profile is listed both under its account id and under account/role, so both the
        // account row and the role row can show it.
        m_existing[account].append(name);
        m_existing[account + u'/' + role].append(name);
    }
    for (QStringList& names : m_existing)
        names.sort();

    QStringList added = ConfigEdit::addedProfiles(m_config);
    if (added != m_added) {
        m_added = std::move(added);
        Q_EMIT addedProfilesChanged();
    }
    rebuildPairs();
}

void AccountFinder::add() {
    // Ignored while a write is running or while anything blocks adding.
    if (m_write || !addBlocker().isEmpty())
        return;
    // The replacement and the expected bytes both come from m_config now, so a file edited in the
    // meantime comes back as changed.
    const QByteArray replacement = ConfigEdit::add(m_config, additions());
    const qsizetype count = m_picked.size();
    const QString done = count == 1 ? u"Added 1 profile."_s : u"Added %1 profiles."_s.arg(count);
    setWrite(TaskHandle::start(
        [self = QPointer(this), expected = m_config, replacement, done](std::stop_token stop) {
            return writeBody(self, expected, replacement, done, stop);
        }));
}

void AccountFinder::remove(const QString& name) {
    if (m_write || !m_configProblem.isEmpty())
        return;
    const auto replacement = ConfigEdit::remove(m_config, name);
    // No replacement means the profile is gone or was edited by hand, as the notice says.
    if (!replacement) {
        setNotice(u"%1 was changed by hand or is gone, so Skylet leaves it alone."_s.arg(name));
        return;
    }
    setWrite(
        TaskHandle::start([self = QPointer(this), expected = m_config, replacement = *replacement,
                           done = u"Removed %1."_s.arg(name)](std::stop_token stop) {
            return writeBody(self, expected, replacement, done, stop);
        }));
}

QCoro::Task<> AccountFinder::writeBody(QPointer<AccountFinder> self, QByteArray expected,
                                       QByteArray replacement, QString done, std::stop_token stop) {
    // Read before the first await, while start() is still running and the object exists.
    const QString path = self->m_services.configPath;
    // Disk writes and the sync wait off the GUI thread.
    auto work = [path, expected, replacement] {
        return ConfigFile::replace(path, expected, replacement);
    };
    auto writing = runInBackground(std::move(work));
    const ConfigFile::Written written = co_await writing;
    if (!self || stop.stop_requested())
        co_return;
    // When this task is the handle held, clearing it requests a stop on this very task. Nothing
    // below checks the token, so the outcome is still handled.
    self->setWrite({});
    switch (written.outcome) {
    case ConfigFile::Written::Outcome::written: {
        // Every pick was written, so all the ticks go before the reread.
        self->m_picked.clear();
        self->readFiles();
        self->setNotice(done);
        Q_EMIT self->configWritten();
        break;
    }
    case ConfigFile::Written::Outcome::changed:
        // Picks survive the reread, and rebuildPairs drops those that are no longer pickable.
        self->readFiles();
        self->setNotice(u"The config file changed since Skylet read it. It was read again and "
                        "the names checked again: look them over and try again."_s);
        break;
    case ConfigFile::Written::Outcome::failed:
        self->setNotice(written.error);
        break;
    }
}

// Setters

void AccountFinder::setPhase(Phase phase) {
    // Each setter emits its signal only when the value actually changes.
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void AccountFinder::setError(QString error) {
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void AccountFinder::setNotice(QString notice) {
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    Q_EMIT noticeChanged();
}

void AccountFinder::setWrite(TaskHandle write) {
    // writingChanged fires only when a handle appears or goes away, not when one handle replaces
    // another.
    const bool was = static_cast<bool>(m_write);
    // A write whose background part was done before it was awaited has already finished (and
    // cleared the handle) inside start(): keeping its handle would show it writing for good.
    m_write = write.isRunning() ? std::move(write) : TaskHandle();
    if (was != static_cast<bool>(m_write))
        Q_EMIT writingChanged();
}
