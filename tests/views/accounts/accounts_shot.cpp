// Not a test: opens the accounts window over the fake tool with forty accounts, a few pairs
// ticked and one name typed wrong, and keeps it on screen for SECONDS so its look can be
// checked by eye (a screenshot of the display it runs on).
//   accounts_shot [SECONDS]
#include "models/AppState.h"
#include "support/ViewHarness.h"
#include "views/accounts/AccountRowsModel.h"
#include "views/accounts/AccountsWindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // With no argument the window stays up for 20 seconds; an argument that is not a number reads
    // as 0, so the quit timer fires on the first pass of the event loop.
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    ViewHarness harness;
    // One sso session, corp, and one profile, dev, that uses it; dev is also stored as the
    // selected profile, so start-up checks that profile's sign-in.
    harness.writeConfig("# work\n[default]\nregion = us-east-1\n\n[sso-session corp]\n"
                        "sso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n\n"
                        "[profile dev]\nsso_session = corp\nsso_account_id = 100000000000\n"
                        "sso_role_name = AdministratorAccess\n");
    harness.settings->setValue(u"selectedProfile"_s, u"dev"_s);
    harness.aws.answer(u"sts-get-caller-identity"_s,
                       R"({"UserId":"AROA:me","Account":"100000000000",)"
                       R"("Arn":"arn:aws:sts::100000000000:assumed-role/Admin/me"})");
    QByteArray accounts = R"({"accountList":[)";
    const QStringList teams{u"Payments"_s, u"Search"_s, u"Data Platform"_s, u"Identity"_s,
                            u"Café Zürich"_s};
    const QStringList stages{u"Prod"_s, u"Staging"_s, u"Dev"_s};
    // Builds forty accounts with distinct twelve-digit ids and names cycled from the lists; for
    // example, i = 7 gives id 100000055433 and name "Acme Data Platform Staging", because teams[7
    // % 5] is Data Platform and stages[(7 / 5) % 3] is Staging.
    for (int i = 0; i < 40; ++i)
        accounts += (i ? "," : "") + u"{\"accountId\":\"%1\",\"accountName\":\"Acme %2 %3\"}"_s
                                         .arg(100000000000LL + i * 7919)
                                         .arg(teams[i % teams.size()], stages[(i / 5) % 3])
                                         .toUtf8();
    harness.aws.answer(u"sso-list-accounts"_s, accounts + "]}");
    harness.aws.answer(u"sso-list-account-roles"_s,
                       R"({"roleList":[{"roleName":"AdministratorAccess"},)"
                       R"({"roleName":"ReadOnlyAccess"},{"roleName":"Billing"}]})");
    QTemporaryDir cache;
    // The token file is named by the SHA-1 hex of the session name and written into the directory
    // later handed to the finder as its cache, with an expiry far in the future.
    QFile token(cache.filePath(
        QString::fromLatin1(QCryptographicHash::hash("corp", QCryptographicHash::Sha1).toHex()) +
        u".json"_s));
    // Without the token file the window would have nothing to show, so the run ends with status 1.
    if (!token.open(QIODevice::WriteOnly))
        return 1;
    token.write(R"({"accessToken":"t","expiresAt":"2099-01-01T00:00:00Z"})");
    token.close();

    const auto state = harness.makeState();
    state->bootstrap();
    AccountFinder::Services services;
    services.cacheDirectory = cache.path();
    AccountsWindow window(*state, u"dev"_s, std::move(services));
    window.resize(780, 680);
    window.move(40, 40);
    window.show();
    auto* finder = window.finder();
    // The slot runs on every phase change but acts only once the finder is ready; it ticks rows 1,
    // 2 and 4 and gives row 4 the mistyped name.
    QObject::connect(finder, &AccountFinder::phaseChanged, &window, [finder] {
        if (finder->phase() != AccountFinder::Phase::ready)
            return;
        finder->setPicked(1, true);
        finder->setPicked(2, true);
        finder->setPicked(4, true);
        finder->setName(4, u"acme data prod"_s);
    });
    // The window is closed by quitting the application after the chosen number of seconds, not by
    // any user action.
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
