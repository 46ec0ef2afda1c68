/*
 * Works out how a profile signs in to IAM Identity Center and lists the accounts and roles that
 * sign-in reaches. signIn() reads the profile's section and, when it names an sso_session, takes
 * the start URL and region from that session's section instead. listAccounts and listRoles wrap
 * their argument builders in lambdas and hand them to allPages, which runs the tool once per page
 * through the runner, decodes each page and follows nextToken until it runs out.
 */
#include "services/SsoAccounts.h"

#include "core/Error.h"
#include "services/SsoTokenCache.h"

using namespace Qt::StringLiterals;

namespace SsoAccounts {

namespace {

// Every page call goes to the portal region with JSON output; the first page (empty token) has no
// --starting-token, and each later one passes the token the previous page returned.
QStringList withPage(QStringList arguments, const QString& ssoRegion,
                     const QString& startingToken) {
    arguments << u"--region"_s << ssoRegion << u"--output"_s << u"json"_s;
    if (!startingToken.isEmpty())
        arguments << u"--starting-token"_s << startingToken;
    return arguments;
}

// Glued to its option, so a token that began with "-" could not pass for an option, and the
// history masks it as one piece.
QString accessTokenOption(const QString& accessToken) {
    return u"--access-token="_s + accessToken;
}

// Runs one listing page after page; arguments(token) gives the call for a page.
template <class Page, class Item, class Arguments>
QCoro::Task<QList<Item>> allPages(Runner runner, Arguments arguments, QList<Item> Page::*items,
                                  std::stop_token stop) {
    QList<Item> all;
    QString token;
    for (int page = 0;; ++page) {
        // page counts calls already made, so at most maximumPages calls run: pages 0 to 999, and
        // the check at 1000 throws before another call.
        if (page == maximumPages)
            throw CLIError(
                u"aws"_s,
                u"The tool kept handing out more pages; stopped after %1."_s.arg(maximumPages));
        // (A named local: g++ 12 destroys temporaries of a co_await expression twice.)
        QStringList call = arguments(token);
        const CLIResult result = co_await runner.check(std::move(call), stop);
        Page decoded = JSON::decode<Page>(result.stdoutBytes);
        // items points at the page's list member, so one loop serves both AccountPage::accountList
        // and RolePage::roleList; pages are appended in the order they arrive.
        all.append(std::move(decoded.*items));
        // A missing or empty token ends the listing: tokens "", "A", "B" and then none make three
        // calls.
        if (!decoded.nextToken || decoded.nextToken->isEmpty())
            co_return all;
        // The same token again would ask for the same page forever.
        if (*decoded.nextToken == token)
            throw CLIError(u"aws"_s, u"The tool handed out the same page twice."_s);
        token = *decoded.nextToken;
    }
}

} // namespace

// None when the profile is missing, has neither sso_session nor sso_start_url (no cache key), or
// names a session without a section. "sso_session = corp" is looked up as the section "sso-session
// corp"; without a session, the profile's own sso_start_url and sso_region are used and the
// session name stays empty.
std::optional<SignIn> signIn(const AWSProfiles::Sections& config, const QString& profile) {
    const auto* section = AWSProfiles::profileSection(config, profile);
    if (!section)
        return std::nullopt;
    const auto key = SsoTokenCache::cacheKey(config, profile);
    if (!key)
        return std::nullopt;
    const QString session = section->value(u"sso_session"_s);
    if (!session.isEmpty()) {
        const auto found = config.constFind(u"sso-session "_s + session);
        if (found == config.cend())
            return std::nullopt;
        return SignIn{session, found->value(u"sso_start_url"_s), found->value(u"sso_region"_s),
                      *key};
    }
    return SignIn{{}, section->value(u"sso_start_url"_s), section->value(u"sso_region"_s), *key};
}

QStringList listAccountsArguments(const QString& accessToken, const QString& ssoRegion,
                                  const QString& startingToken) {
    return withPage({u"sso"_s, u"list-accounts"_s, accessTokenOption(accessToken)}, ssoRegion,
                    startingToken);
}

QStringList listRolesArguments(const QString& accessToken, const QString& accountId,
                               const QString& ssoRegion, const QString& startingToken) {
    return withPage({u"sso"_s, u"list-account-roles"_s, accessTokenOption(accessToken),
                     u"--account-id"_s, accountId},
                    ssoRegion, startingToken);
}

QCoro::Task<QList<Account>> listAccounts(Runner runner, QString accessToken, QString ssoRegion,
                                         std::stop_token stop) {
    // The lambda holds its own copies of the strings, so each page call builds its arguments from
    // values that live as long as the lambda inside allPages.
    auto arguments = [accessToken, ssoRegion](const QString& token) {
        return listAccountsArguments(accessToken, ssoRegion, token);
    };
    auto pages = allPages<AccountPage, Account>(std::move(runner), std::move(arguments),
                                                &AccountPage::accountList, std::move(stop));
    co_return co_await pages;
}

QCoro::Task<QList<Role>> listRoles(Runner runner, QString accessToken, QString accountId,
                                   QString ssoRegion, std::stop_token stop) {
    auto arguments = [accessToken, accountId, ssoRegion](const QString& token) {
        return listRolesArguments(accessToken, accountId, ssoRegion, token);
    };
    auto pages = allPages<RolePage, Role>(std::move(runner), std::move(arguments),
                                          &RolePage::roleList, std::move(stop));
    co_return co_await pages;
}

} // namespace SsoAccounts
