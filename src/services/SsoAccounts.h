#pragma once

#include "core/AWSProfiles.h"
#include "core/JSONDecoder.h"
#include "core/Runner.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>
#include <tuple>

// The accounts and roles an IAM Identity Center sign-in reaches, from "aws sso list-accounts"
// and "aws sso list-account-roles". Both take the session's access token on the command line;
// the history masks it (redactSecrets knows every "--…-token" option).
namespace SsoAccounts {

// How a profile signs in: through a named sso-session, or with its own start URL.
struct SignIn {
    QString session;   // empty for the form from before sessions
    QString startURL;  // the session's or the profile's
    QString ssoRegion; // where the portal is; the region every call here goes to
    QString cacheKey;  // the token's file in the tool's cache

    friend bool operator==(const SignIn&, const SignIn&) = default;
};

// None for a profile that does not sign in through IAM Identity Center, or whose session
// section is missing.
[[nodiscard]] std::optional<SignIn> signIn(const AWSProfiles::Sections& config,
                                           const QString& profile);

struct Account {
    QString accountId;
    QString accountName;
    std::optional<QString> emailAddress;

    static constexpr auto jsonFields =
        std::tuple{JSON::field("accountId", &Account::accountId),
                   JSON::field("accountName", &Account::accountName),
                   JSON::field("emailAddress", &Account::emailAddress)};
    friend bool operator==(const Account&, const Account&) = default;
};

struct AccountPage {
    QList<Account> accountList;
    // The tool follows the service's pages itself and prints none; a page cut by the tool's
    // own limits carries "NextToken" for --starting-token.
    std::optional<QString> nextToken;

    static constexpr auto jsonFields =
        std::tuple{JSON::field("accountList", &AccountPage::accountList),
                   JSON::field("nextToken", &AccountPage::nextToken)};
};

struct Role {
    QString roleName;
    std::optional<QString> accountId; // the account asked about; not needed

    static constexpr auto jsonFields = std::tuple{JSON::field("roleName", &Role::roleName),
                                                  JSON::field("accountId", &Role::accountId)};
    friend bool operator==(const Role&, const Role&) = default;
};

struct RolePage {
    QList<Role> roleList;
    std::optional<QString> nextToken;

    static constexpr auto jsonFields = std::tuple{JSON::field("roleList", &RolePage::roleList),
                                                  JSON::field("nextToken", &RolePage::nextToken)};
};

// More pages than any organisation has; a tool that keeps handing out tokens is stopped here.
inline constexpr int maximumPages = 1000;

[[nodiscard]] QStringList listAccountsArguments(const QString& accessToken,
                                                const QString& ssoRegion,
                                                const QString& startingToken);
[[nodiscard]] QStringList listRolesArguments(const QString& accessToken, const QString& accountId,
                                             const QString& ssoRegion,
                                             const QString& startingToken);

// Every page of the accounts. Throws the tool's error, or DecodingError.
[[nodiscard]] QCoro::Task<QList<Account>> listAccounts(Runner runner, QString accessToken,
                                                       QString ssoRegion, std::stop_token stop);
// Every page of one account's roles.
[[nodiscard]] QCoro::Task<QList<Role>> listRoles(Runner runner, QString accessToken,
                                                 QString accountId, QString ssoRegion,
                                                 std::stop_token stop);

} // namespace SsoAccounts
