#pragma once

#include "core/ConfigEdit.h"
#include "core/Runner.h"
#include "core/TaskGroup.h"
#include "core/TaskHandle.h"
#include "services/SsoAccounts.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

// Everything one IAM Identity Center sign-in reaches, as account and role pairs the user can
// pick and add to the aws tool's config as profiles; and the profiles added so, which it can
// take out again. Lives on the GUI thread.
class AccountFinder final : public QObject {
    Q_OBJECT

public:
    // Collaborators, swapped by tests.
    struct Services {
        Runner runner;                  // runs the tool (sign-in and listings) and records the runs
        QString configPath;             // the aws tool's config file when empty
        QString credentialsPath;        // the aws tool's credentials file when empty
        QString cacheDirectory;         // the tool's token cache when empty
        std::function<QDateTime()> now; // the system clock in UTC when null
    };

    enum class Phase {
        idle,
        signingIn,       // the session had no valid token: "aws sso login" runs
        loadingAccounts, // "sso list-accounts"
        loadingRoles,    // "sso list-account-roles", for each account
        ready,
        failed, // error() says why
    };

    // One line of the list: an account and one of its roles, or the account alone while its
    // roles load or when they could not be read.
    struct Pair {
        QString accountId;
        QString accountName;
        QString email;
        QString roleName; // empty on an account-only line
        // The profiles in the AWS files that already use this account and role (or this
        // account, on an account-only line).
        QStringList existing;
        QString note; // "Loading roles…", or why the roles or pair can't be used
        bool pickable = false;

        [[nodiscard]] QString key() const { return accountId + u'/' + roleName; }
    };

    // Runs of the tool at a time while reading roles: every run is a heavy process.
    static constexpr int concurrentRuns = 4;

    AccountFinder(QString profile, Services services, QObject* parent = nullptr);
    ~AccountFinder() override;

    [[nodiscard]] const QString& profile() const noexcept { return m_profile; }
    // The config file it reads and writes.
    [[nodiscard]] const QString& configPath() const noexcept { return m_services.configPath; }
    // The session's name or start URL, for the window's title.
    [[nodiscard]] QString sessionName() const;
    [[nodiscard]] Phase phase() const noexcept { return m_phase; }
    [[nodiscard]] const QString& error() const noexcept { return m_error; }
    // Accounts whose roles are read, of all accounts.
    [[nodiscard]] int rolesRead() const noexcept { return m_rolesRead; }
    [[nodiscard]] int accountCount() const noexcept { return static_cast<int>(m_accounts.size()); }

    // Signs in when the session's token is missing or expired, then lists. Again after a failure.
    void start();
    // Stops every run; the phase becomes failed with "Cancelled.".
    void cancel();

    // Every line, by account name then role.
    [[nodiscard]] const QList<Pair>& pairs() const noexcept { return m_pairs; }
    // The lines that match the filter, as indexes into pairs().
    [[nodiscard]] const QList<qsizetype>& visible() const noexcept { return m_visible; }
    [[nodiscard]] const QString& filter() const noexcept { return m_filter; }
    // Each blank-separated word must occur in the account's name, id or email, the role, or
    // the name of a profile that uses it; case is ignored.
    void setFilter(const QString& filter);
    [[nodiscard]] static bool matches(const Pair& pair, const QStringList& words);

    // Picking pairs, by index into pairs().
    [[nodiscard]] bool isPicked(qsizetype index) const;
    void setPicked(qsizetype index, bool picked);
    [[nodiscard]] qsizetype pickedCount() const noexcept { return m_picked.size(); }
    // Whether every shown pair that can be picked is, and there is one.
    [[nodiscard]] bool allShownPicked() const;
    // Ticks or unticks every shown pair that can be picked, in one change.
    void setShownPicked(bool picked);
    // The profile name a picked pair would get: the user's, else the proposal.
    [[nodiscard]] QString name(qsizetype index) const;
    // Changes a picked pair's name; an empty text goes back to the proposal.
    void setName(qsizetype index, const QString& name);
    // What is wrong with a picked pair's name, or empty.
    [[nodiscard]] QString nameProblem(qsizetype index) const;

    // The region every added profile gets; the session's at first.
    [[nodiscard]] const QString& region() const noexcept { return m_region; }
    void setRegion(const QString& region);
    [[nodiscard]] QString regionProblem() const;

    // The profiles Add would write, and the exact text it would append.
    [[nodiscard]] QList<ConfigEdit::SsoProfile> additions() const;
    [[nodiscard]] QString additionText() const;
    // Why Add can't run now, or empty.
    [[nodiscard]] QString addBlocker() const;
    // Why the config file can't be changed at all (unreadable, not valid), or empty.
    [[nodiscard]] const QString& configProblem() const noexcept { return m_configProblem; }

    // Appends the picked pairs as profiles. If the file changed since it was read, it is read
    // again, the names are checked again and nothing is written: the user looks again.
    void add();
    // The profiles this app added, whose text is unchanged.
    [[nodiscard]] const QStringList& addedProfiles() const noexcept { return m_added; }
    void remove(const QString& name);
    [[nodiscard]] bool isWriting() const noexcept { return static_cast<bool>(m_write); }
    // What the last add or remove did, or why it did nothing.
    [[nodiscard]] const QString& notice() const noexcept { return m_notice; }

Q_SIGNALS:
    void phaseChanged();
    void errorChanged();
    void progressChanged();
    // Lines were added, replaced or marked anew; indexes may have moved.
    void pairsChanged();
    void visibleChanged();
    // Picks, names or region changed: additions() and additionText() are new.
    void additionsChanged();
    void addedProfilesChanged();
    void configProblemChanged();
    void writingChanged();
    void noticeChanged();
    // The config file now holds other profiles.
    void configWritten();

private:
    struct Pick {
        QString name; // the user's; empty for the proposal
    };

    static QCoro::Task<> loadBody(QPointer<AccountFinder> self, std::stop_token stop);
    static QCoro::Task<> rolesWorker(QPointer<AccountFinder> self, QString token,
                                     std::stop_token stop);
    static QCoro::Task<> writeBody(QPointer<AccountFinder> self, QByteArray expected,
                                   QByteArray replacement, QString done, std::stop_token stop);

    // Reads config and credentials again and marks the lines anew.
    void readFiles();
    void applyConfig(QByteArray config, std::optional<QString> readError);
    void setAccounts(QList<SsoAccounts::Account> accounts);
    void setRoles(const QString& accountId, QList<SsoAccounts::Role> roles, const QString& failure);
    void rebuildPairs();
    void refilter();
    void repropose();
    void setPhase(Phase phase);
    void setError(QString error);
    void setNotice(QString notice);
    void setWrite(TaskHandle write);
    [[nodiscard]] QDateTime now() const;

    QString m_profile;
    Services m_services;
    std::optional<SsoAccounts::SignIn> m_signIn;
    Phase m_phase = Phase::idle;
    QString m_error;
    TaskHandle m_load;
    TaskGroup m_roleWorkers;
    QString m_region;

    QByteArray m_config; // the file's bytes as last read
    QString m_configProblem;
    QStringList m_credentialNames;
    QHash<QString, QStringList> m_existing; // "id/role" and "id" -> profile names
    QSet<QString> m_taken;                  // ProfileNames::key of every name in the files

    QList<SsoAccounts::Account> m_accounts;
    QHash<QString, QList<SsoAccounts::Role>> m_roles; // by account id
    QHash<QString, QString> m_roleFailures;           // by account id
    qsizetype m_nextAccount = 0;                      // the next account a worker takes
    int m_rolesRead = 0;

    QList<Pair> m_pairs;
    QList<QString> m_searchText; // per pair, case-folded
    QList<qsizetype> m_visible;
    QString m_filter;

    QHash<QString, Pick> m_picked;       // by Pair::key()
    QHash<QString, QString> m_proposals; // by Pair::key(), for picks without a name of their own
    QHash<QString, qsizetype> m_indexOf; // Pair::key() -> index into m_pairs

    QStringList m_added;
    TaskHandle m_write;
    QString m_notice;
};
