/*
 * Tests AccountFinder, which reads an AWS config, runs a fake aws tool to list SSO accounts and
 * their roles, and appends the account/role pairs the user picks as new profiles. A Fixture owns a
 * temporary folder with the config, a token cache and a credentials path, plus the FakeAws that
 * serves canned replies and records every call. The Fixture also keeps the command of each history
 * entry the runner reports. Each test writes the config and token, registers replies, builds a
 * finder, calls start() and waits for the ready or failed phase. Only then does it inspect pairs,
 * names, filters or the written file. Every finder gets a fixed clock, so token expiry is judged
 * against one constant instant.
 */
#include "core/AWSProfiles.h"
#include "core/ConfigEdit.h"
#include "core/HistoryEntry.h"
#include "models/AccountFinder.h"
#include "support/FakeAws.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Fixed instant handed to every finder as its clock through makeFinder, so writeToken's offsets
// such as now.addSecs(3600) mean exactly one hour of validity whatever the wall clock says.
const QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);

const QByteArray sessionConfig = "# work\n"
                                 "[default]\n"
                                 "region = us-east-1\n"
                                 "\n"
                                 "[sso-session corp]\n"
                                 "sso_start_url = https://corp.awsapps.com/start\n"
                                 "sso_region = eu-west-1\n"
                                 "\n"
                                 "[profile dev]\n"
                                 "sso_session = corp\n"
                                 "sso_account_id = 111111111111\n"
                                 "sso_role_name = Admin\n"_ba;

// Legacy form with the start URL and SSO region inside the profile itself and CRLF line ends;
// writesTheLegacyForm expects appended profiles to keep both the form and the line ends.
const QByteArray legacyConfig = "[profile old]\r\n"
                                "sso_start_url = https://old.awsapps.com/start\r\n"
                                "sso_region = us-west-2\r\n"
                                "sso_account_id = 111111111111\r\n"
                                "sso_role_name = Admin\r\n"_ba;

// File name the token cache uses for a session: the SHA-1 of the UTF-8 name as lowercase hex. The
// session name is corp in the modern form and the start URL in the legacy form.
QString cacheKey(const QString& name) {
    return QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Builds a list-accounts reply in which every account has the same email. nextToken is added only
// when next is non-empty, so accounts({{"1","A"}}, "p") yields
// {"accountList":[{...}],"nextToken":"p"} and the last page carries no token.
QByteArray accounts(const QList<std::pair<QString, QString>>& list, const QString& next = {}) {
    QByteArray json = R"({"accountList":[)";
    // The comma goes before every element except the first, so the array stays valid JSON for
    // zero, one or many accounts.
    for (qsizetype i = 0; i < list.size(); ++i)
        json += (i ? "," : "") +
                u"{\"accountId\":\"%1\",\"accountName\":\"%2\","
                "\"emailAddress\":\"a@example.com\"}"_s.arg(list[i].first, list[i].second)
                    .toUtf8();
    json += "]";
    if (!next.isEmpty())
        json += ",\"nextToken\":\"" + next.toUtf8() + "\"";
    return json + "}";
}

// Builds a list-account-roles reply with no nextToken. One registered reply answers every
// account's roles call, which is why readyFinder gets two roles for each of its two accounts even
// though it passes "x" as the account.
QByteArray roles(const QString& account, const QStringList& names) {
    QByteArray json = R"({"roleList":[)";
    for (qsizetype i = 0; i < names.size(); ++i)
        json += (i ? "," : "") +
                u"{\"roleName\":\"%1\",\"accountId\":\"%2\"}"_s.arg(names[i], account).toUtf8();
    return json + "]}";
}

class Fixture {
public:
    // A failing QVERIFY here marks the test failed and returns only from this constructor. The
    // cache folder must exist before writeToken writes into it.
    explicit Fixture(const QByteArray& config = sessionConfig) {
        writeConfig(config);
        QVERIFY(QDir(dir.path()).mkpath(u"cache"_s));
    }

    // Truncates, so each call replaces the whole file; tests use this to mimic someone else
    // editing the config while a finder is open.
    void writeConfig(const QByteArray& config) const {
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(config);
    }
    // Gives an empty array when the file cannot be opened, so a comparison against expected
    // contents fails instead of crashing.
    [[nodiscard]] QByteArray config() const {
        QFile file(configPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    [[nodiscard]] QString configPath() const { return dir.filePath(u"config"_s); }

    // Writes cache/<cacheKey(session)>.json with the access token and an ISO expiry. The default
    // token value is the one neverRecordsTheToken searches for in the recorded history.
    void writeToken(const QString& session, const QDateTime& expiresAt,
                    const QByteArray& token = "aoa-secret") const {
        QFile file(dir.filePath(u"cache/"_s + cacheKey(session) + u".json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"accessToken":")" + token + R"(","expiresAt":")" +
                   expiresAt.toString(Qt::ISODate).toUtf8() + R"("})");
    }

    // The callback captures the shared_ptr by copy, so the history list stays alive as long as the
    // runner inside the finder holds it. Every finder shares the Fixture's paths and the fixed
    // clock.
    std::unique_ptr<AccountFinder> makeFinder(const QString& profile = u"dev"_s) {
        Runner runner{FakeAws::executable(), [history = history](const HistoryEntry& entry) {
                          history->append(entry.command);
                      }};
        return std::make_unique<AccountFinder>(
            profile, AccountFinder::Services{runner, configPath(), dir.filePath(u"credentials"_s),
                                             dir.filePath(u"cache"_s), [] { return now; }});
    }

    // A ready finder of two accounts with two roles each.
    std::unique_ptr<AccountFinder> readyFinder() {
        // One hour of validity, so the finder lists at once without signing in.
        writeToken(u"corp"_s, now.addSecs(3600));
        aws.answer(u"sso-list-accounts"_s, accounts({{u"222222222222"_s, u"Acme Prod"_s},
                                                     {u"111111111111"_s, u"Acme Dev"_s}}));
        aws.answer(u"sso-list-account-roles"_s, roles(u"x"_s, {u"Admin"_s, u"ReadOnly"_s}));
        auto finder = makeFinder();
        finder->start();
        // QTRY_COMPARE returns on failure, which needs a void function; the immediately called
        // lambda provides one inside this function that returns a pointer.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000); }();
        return finder;
    }

    // Holds the config, the credentials path and the cache folder, and is removed when the Fixture
    // is destroyed.
    QTemporaryDir dir;
    FakeAws aws;
    // Shared with every runner callback made by makeFinder, so commands from all finders of one
    // test land in one list.
    std::shared_ptr<QStringList> history = std::make_shared<QStringList>();
};

// Linear search by account id and role name; returns -1 when no pair matches, which tests then use
// directly as an index.
qsizetype indexOf(const AccountFinder& finder, const QString& account, const QString& role) {
    const auto& pairs = finder.pairs();
    for (qsizetype i = 0; i < pairs.size(); ++i)
        if (pairs[i].accountId == account && pairs[i].roleName == role)
            return i;
    return -1;
}

} // namespace

class TestAccountFinder final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsEveryPageOfAccountsAndRoles();
    void signsInFirstWhenTheTokenIsMissingOrOld_data();
    void signsInFirstWhenTheTokenIsMissingOrOld();
    void reportsAccessDenied();
    void marksPairsAlreadyInTheFiles();
    void filtersByEveryWord_data();
    void filtersByEveryWord();
    void proposesUniqueEditableNames();
    void addsPickedPairsAndRemovesThem();
    void writesTheLegacyForm();
    void rechecksWhenTheFileChanged();
    void refusesAnInvalidFile();
    void neverRecordsTheToken();
};

// Accounts arrive in two pages and every account's roles in two pages, so the finder must follow
// each nextToken. Pairs come sorted by account name, so Alpha leads although it was listed second.
void TestAccountFinder::listsEveryPageOfAccountsAndRoles() {
    Fixture fixture;
    fixture.writeToken(u"corp"_s, now.addSecs(3600));
    fixture.aws.answer(u"sso-list-accounts"_s,
                       accounts({{u"222222222222"_s, u"Beta"_s}}, u"page2"_s));
    fixture.aws.answer(u"sso-list-accounts+page2"_s, accounts({{u"111111111111"_s, u"Alpha"_s}}));
    // Every account's roles come in two pages.
    fixture.aws.answer(u"sso-list-account-roles"_s, R"({"roleList":[{"roleName":"Admin"}],)"
                                                    R"("nextToken":"r2"})");
    fixture.aws.answer(u"sso-list-account-roles+r2"_s, R"({"roleList":[{"roleName":"ReadOnly"}]})");
    auto finder = fixture.makeFinder();
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000);

    QStringList lines;
    for (const auto& pair : finder->pairs())
        lines << pair.accountName + u'/' + pair.roleName;
    QCOMPARE(lines, (QStringList{u"Alpha/Admin"_s, u"Alpha/ReadOnly"_s, u"Beta/Admin"_s,
                                 u"Beta/ReadOnly"_s}));
    // Equals the number of accounts here, two, once both accounts' role pages are read.
    QCOMPARE(finder->rolesRead(), 2);

    const auto calls = fixture.aws.calls();
    // Two list-accounts pages plus two role pages for each of the two accounts: 2 + 2 × 2 = 6
    // calls.
    QCOMPARE(calls.size(), 2 + 4);
    // The token travels as --access-token and the region comes from the sso-session's sso_region,
    // not from default's region.
    QCOMPARE(calls[0], (QStringList{u"sso"_s, u"list-accounts"_s, u"--access-token=aoa-secret"_s,
                                    u"--region"_s, u"eu-west-1"_s, u"--output"_s, u"json"_s}));
    // The second accounts call resumes from the first page's nextToken, passed as its last two
    // arguments.
    QCOMPARE(calls[1].mid(calls[1].size() - 2), (QStringList{u"--starting-token"_s, u"page2"_s}));
    for (const QStringList& call : calls.mid(2)) {
        QCOMPARE(call.mid(0, 2), (QStringList{u"sso"_s, u"list-account-roles"_s}));
        QVERIFY(call.contains(u"--account-id"_s));
    }
}

void TestAccountFinder::signsInFirstWhenTheTokenIsMissingOrOld_data() {
    // 0 is exactly expired at the fixed clock; 30 seconds left still counts as too old to list
    // with.
    QTest::addColumn<int>("expiresIn"); // seconds; negative: no token at all
    QTest::newRow("no token") << -1;
    QTest::newRow("expired") << 0;
    QTest::newRow("ends within a minute") << 30;
}

// With no usable token the finder runs sso login for its profile and nothing else. The fake login
// leaves no token, so the finder fails. A later start() with a fresh token lists directly.
void TestAccountFinder::signsInFirstWhenTheTokenIsMissingOrOld() {
    QFETCH(int, expiresIn);
    Fixture fixture;
    if (expiresIn >= 0)
        fixture.writeToken(u"corp"_s, now.addSecs(expiresIn), "old");
    // The fake sign-in leaves no token: the finder must say so rather than list with none.
    fixture.aws.answer(u"sso-login"_s, {});
    auto finder = fixture.makeFinder();
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::failed, 30'000);
    QVERIFY2(finder->error().contains(u"no valid token"_s), qPrintable(finder->error()));
    QCOMPARE(fixture.aws.calls(),
             (QList<QStringList>{{u"sso"_s, u"login"_s, u"--profile"_s, u"dev"_s}}));

    // Signed in elsewhere meanwhile: a retry lists without signing in again.
    fixture.writeToken(u"corp"_s, now.addSecs(3600));
    fixture.aws.answer(u"sso-list-accounts"_s, accounts({}));
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000);
    // The earlier login plus one list-accounts call: the retry did not sign in again.
    QCOMPARE(fixture.aws.calls().size(), 2);
    QCOMPARE(fixture.aws.calls().last().mid(0, 2), (QStringList{u"sso"_s, u"list-accounts"_s}));
}

// A tool exit of 255 on list-accounts fails the whole listing, with stderr trimmed of its
// surrounding newlines as the error. A failure on one account's roles only marks that account.
void TestAccountFinder::reportsAccessDenied() {
    Fixture fixture;
    fixture.writeToken(u"corp"_s, now.addSecs(3600));
    const QByteArray denied = "\nAn error occurred (UnauthorizedException) when calling the "
                              "ListAccounts operation: Session token not found or invalid\n";
    fixture.aws.answer(u"sso-list-accounts"_s, {}, 255, denied);
    auto finder = fixture.makeFinder();
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::failed, 30'000);
    QCOMPARE(finder->error(), QString::fromUtf8(denied).trimmed());
    QVERIFY(finder->pairs().isEmpty());

    // One account's roles denied: that account says why, the others list.
    fixture.aws.answer(u"sso-list-accounts"_s, accounts({{u"111111111111"_s, u"Dev"_s}}));
    fixture.aws.answer(u"sso-list-account-roles"_s, {}, 255,
                       "An error occurred (ForbiddenException): No access");
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000);
    // The account is still listed as a single pair even though none of its roles could be read.
    QCOMPARE(finder->pairs().size(), 1);
    QVERIFY(!finder->pairs().first().pickable);
    QVERIFY(finder->pairs().first().note.contains(u"No access"_s));
}

// The dev profile already names 111111111111/Admin, so that pair lists dev as existing and cannot
// be picked. The filter matches profile names too, ignoring case.
void TestAccountFinder::marksPairsAlreadyInTheFiles() {
    Fixture fixture;
    fixture.writeToken(u"corp"_s, now.addSecs(3600));
    fixture.aws.answer(u"sso-list-accounts"_s, accounts({{u"111111111111"_s, u"Acme Dev"_s}}));
    fixture.aws.answer(u"sso-list-account-roles"_s,
                       roles(u"111111111111"_s, {u"Admin"_s, u"ReadOnly"_s}));
    auto finder = fixture.makeFinder();
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000);
    const auto& admin = finder->pairs()[indexOf(*finder, u"111111111111"_s, u"Admin"_s)];
    QCOMPARE(admin.existing, QStringList{u"dev"_s});
    QVERIFY(!admin.pickable);
    const auto& readOnly = finder->pairs()[indexOf(*finder, u"111111111111"_s, u"ReadOnly"_s)];
    QVERIFY(readOnly.existing.isEmpty());
    QVERIFY(readOnly.pickable);
    // A profile name finds its pair.
    finder->setFilter(u"DEV"_s);
    QCOMPARE(finder->visible().size(), 2); // "Acme Dev" matches both
    // Every word must match: "dev" matches both pairs through the account name, but "admin" leaves
    // only the Admin pair.
    finder->setFilter(u"dev admin"_s);
    QCOMPARE(finder->visible(), QList<qsizetype>{indexOf(*finder, u"111111111111"_s, u"Admin"_s)});
    // Ticking all that is shown skips what is a profile already.
    finder->setShownPicked(true);
    QCOMPARE(finder->pickedCount(), 0);
    QVERIFY(!finder->allShownPicked());
    finder->setFilter({});
    // With the filter cleared both pairs are shown, but only ReadOnly is pickable, so one is
    // picked and that counts as all shown picked.
    finder->setShownPicked(true);
    QCOMPARE(finder->pickedCount(), 1);
    QVERIFY(finder->allShownPicked());
    finder->setShownPicked(false);
    QCOMPARE(finder->pickedCount(), 0);
}

// Each row lists the pairs that pass. The filter is case-folded and split on spaces, and each word
// must occur in some field of the pair. "2222" hits only B's account id, and "@example" hits the
// email every pair shares.
void TestAccountFinder::filtersByEveryWord_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing") << QString() << QStringList{u"A/R0"_s, u"A/R1"_s, u"B/R0"_s};
    QTest::newRow("id") << u"2222"_s << QStringList{u"B/R0"_s};
    QTest::newRow("role, any case") << u"r1"_s << QStringList{u"A/R1"_s};
    QTest::newRow("two words") << u"  b   r0 "_s << QStringList{u"B/R0"_s};
    QTest::newRow("email") << u"@example"_s << QStringList{u"A/R0"_s, u"A/R1"_s, u"B/R0"_s};
    QTest::newRow("none") << u"zzz"_s << QStringList();
}

// Calls the static matches directly on hand-built pairs, preparing the words the same way the
// expected rows assume: case-folded, split on spaces, empty parts dropped.
void TestAccountFinder::filtersByEveryWord() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    const auto pair = [](QString name, QString id, QString role) {
        return AccountFinder::Pair{
            std::move(id), std::move(name), u"a@example.com"_s, std::move(role), {}, {}, true};
    };
    const QList<AccountFinder::Pair> pairs{pair(u"A"_s, u"111111111111"_s, u"R0"_s),
                                           pair(u"A"_s, u"111111111111"_s, u"R1"_s),
                                           pair(u"B"_s, u"222222222222"_s, u"R0"_s)};
    QStringList shown;
    // Example: "  b   r0 " becomes ["b", "r0"] because empty parts between the spaces are skipped.
    const QStringList words = filter.toCaseFolded().split(u' ', Qt::SkipEmptyParts);
    for (const auto& each : pairs)
        if (AccountFinder::matches(each, words))
            shown << each.accountName + u'/' + each.roleName;
    QCOMPARE(shown, expected);
}

// Both accounts lower-case to the base name acme-prod-admin, the double space collapsing to one
// hyphen, and the config already holds that name. So proposals get suffixes: -2 for the first pair
// and -3 for the second. Each setPicked emits additionsChanged once.
void TestAccountFinder::proposesUniqueEditableNames() {
    Fixture fixture;
    fixture.writeConfig(sessionConfig + "\n[profile acme-prod-admin]\nregion = x\n"_ba);
    fixture.writeToken(u"corp"_s, now.addSecs(3600));
    fixture.aws.answer(u"sso-list-accounts"_s, accounts({{u"222222222222"_s, u"Acme Prod"_s},
                                                         {u"333333333333"_s, u"Acme  PROD"_s}}));
    fixture.aws.answer(u"sso-list-account-roles"_s, roles(u"x"_s, {u"Admin"_s}));
    auto finder = fixture.makeFinder();
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000);
    QCOMPARE(finder->pairs().size(), 2);
    QSignalSpy changed(finder.get(), &AccountFinder::additionsChanged);
    finder->setPicked(0, true);
    finder->setPicked(1, true);
    QCOMPARE(changed.size(), 2);
    // The name in the file is never reused; two accounts of the same name get different ones.
    QCOMPARE(finder->name(0), u"acme-prod-admin-2"_s);
    QCOMPARE(finder->name(1), u"acme-prod-admin-3"_s);
    // The region proposed for new profiles is the session's sso_region.
    QCOMPARE(finder->region(), u"eu-west-1"_s);
    QVERIFY(finder->addBlocker().isEmpty());

    // The user's own name wins and the proposals go around it.
    finder->setName(1, u"acme-prod-admin-2"_s);
    QCOMPARE(finder->name(1), u"acme-prod-admin-2"_s);
    QCOMPARE(finder->name(0), u"acme-prod-admin-3"_s);
    QVERIFY(finder->nameProblem(1).isEmpty());

    // A name already in the file is refused whatever its case, and a space is refused as a
    // character. The first problem found is also what blocks adding.
    const QList<std::pair<QString, QString>> bad{
        {u"dev"_s, u"exists already"_s},
        {u"DEV"_s, u"exists already"_s},
        {u"my dev"_s, u"Use letters"_s},
    };
    for (const auto& [name, problem] : bad) {
        finder->setName(1, name);
        QVERIFY2(finder->nameProblem(1).contains(problem), qPrintable(finder->nameProblem(1)));
        QCOMPARE(finder->addBlocker(), finder->nameProblem(1));
    }
    // An empty name drops the user's choice and brings back the proposal.
    finder->setName(1, {});
    QCOMPARE(finder->name(1), u"acme-prod-admin-3"_s);

    // An invalid region blocks adding. An empty region is allowed and leaves the region line out
    // of the added text.
    finder->setRegion(u"eu west"_s);
    QVERIFY(!finder->addBlocker().isEmpty());
    finder->setRegion(QString());
    QVERIFY(finder->addBlocker().isEmpty());
    QVERIFY(!finder->additionText().contains(u"region ="_s));
}

// The added text is appended after the old bytes, and a backup of the old file is kept. Removal
// deletes only sections carrying the finder's stamp. Two removals restore the file byte for byte.
void TestAccountFinder::addsPickedPairsAndRemovesThem() {
    Fixture fixture;
    fixture.writeToken(u"corp"_s, now.addSecs(3600));
    fixture.aws.answer(u"sso-list-accounts"_s, accounts({{u"222222222222"_s, u"Acme Prod"_s}}));
    fixture.aws.answer(u"sso-list-account-roles"_s, roles(u"x"_s, {u"Admin"_s, u"Billing"_s}));
    auto finder = fixture.makeFinder();
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000);
    finder->setPicked(0, true);
    finder->setPicked(1, true);
    const QString text = finder->additionText();
    QString unstamped = text;
    // The stamp ends in twelve hex digits that differ between runs; they are stripped on every
    // line before the text is compared.
    unstamped.replace(QRegularExpression(u"^# Added by Skylet [0-9a-f]{12}$"_s,
                                         QRegularExpression::MultilineOption),
                      u"# Added by Skylet"_s);
    QCOMPARE(unstamped, u"\n# Added by Skylet\n[profile acme-prod-admin]\nsso_session = corp\n"
                        "sso_account_id = 222222222222\nsso_role_name = Admin\nregion = eu-west-1\n"
                        "\n# Added by Skylet\n[profile acme-prod-billing]\nsso_session = corp\n"
                        "sso_account_id = 222222222222\nsso_role_name = Billing\n"
                        "region = eu-west-1\n"_s);

    QSignalSpy written(finder.get(), &AccountFinder::configWritten);
    finder->add();
    // Writing runs in the background: it is still under way right after add() returns.
    QVERIFY(finder->isWriting());
    QTRY_VERIFY_WITH_TIMEOUT(!finder->isWriting(), 30'000);
    QCOMPARE(written.size(), 1);
    QCOMPARE(finder->notice(), u"Added 2 profiles."_s);
    // Exactly the text shown, after every old byte.
    QCOMPARE(fixture.config(), sessionConfig + text.toUtf8());
    // The backup has the size of the file as it was before the write.
    QCOMPARE(QFile(fixture.configPath() + u".skylet-backup"_s).size(), sessionConfig.size());
    // The pairs are profiles now.
    QCOMPARE(finder->pickedCount(), 0);
    QCOMPARE(finder->pairs()[0].existing, QStringList{u"acme-prod-admin"_s});
    QVERIFY(!finder->pairs()[0].pickable);
    QCOMPARE(finder->addedProfiles(), (QStringList{u"acme-prod-admin"_s, u"acme-prod-billing"_s}));
    // The appended sections parse as ordinary profiles, so the new profile appears in the merged
    // list.
    QVERIFY(std::ranges::any_of(
        AWSProfiles::merge(AWSProfiles::parseINI(QString::fromUtf8(fixture.config())), {}),
        [](const AWSProfile& p) { return p.name == u"acme-prod-billing"; }));

    finder->remove(u"acme-prod-admin"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!finder->isWriting(), 30'000);
    QCOMPARE(finder->notice(), u"Removed acme-prod-admin."_s);
    QCOMPARE(finder->addedProfiles(), QStringList{u"acme-prod-billing"_s});
    // Once its profile is removed, the pair has no existing profile and becomes pickable again.
    QVERIFY(finder->pairs()[0].pickable);
    finder->remove(u"acme-prod-billing"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!finder->isWriting(), 30'000);
    QCOMPARE(fixture.config(), sessionConfig);

    // Only its own sections: a profile the user wrote is not removed.
    finder->remove(u"dev"_s);
    QVERIFY(!finder->isWriting());
    QVERIFY(finder->notice().contains(u"leaves it alone"_s));
    QCOMPARE(fixture.config(), sessionConfig);
}

// In the legacy form the token cache is keyed by the start URL, which sessionName returns. The
// region comes from the profile's own sso_region, at argument index 4 of the first call.
void TestAccountFinder::writesTheLegacyForm() {
    Fixture fixture(legacyConfig);
    fixture.writeToken(u"https://old.awsapps.com/start"_s, now.addSecs(3600));
    fixture.aws.answer(u"sso-list-accounts"_s, accounts({{u"222222222222"_s, u"Ops"_s}}));
    fixture.aws.answer(u"sso-list-account-roles"_s, roles(u"x"_s, {u"Admin"_s}));
    auto finder = fixture.makeFinder(u"old"_s);
    QCOMPARE(finder->sessionName(), u"https://old.awsapps.com/start"_s);
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000);
    QCOMPARE(fixture.aws.calls().first().at(4), u"us-west-2"_s);
    finder->setPicked(0, true);
    finder->add();
    QTRY_VERIFY_WITH_TIMEOUT(!finder->isWriting(), 30'000);
    QByteArray written = fixture.config();
    // Only one section is added here, so the single stamp found is replaced with its unstamped
    // form before comparing.
    written.replace(QRegularExpression(u"# Added by Skylet [0-9a-f]{12}"_s)
                        .match(QString::fromUtf8(written))
                        .captured()
                        .toUtf8(),
                    "# Added by Skylet");
    QCOMPARE(written, legacyConfig + "\r\n# Added by Skylet\r\n[profile ops-admin]\r\n"
                                     "sso_start_url = https://old.awsapps.com/start\r\n"
                                     "sso_region = us-west-2\r\nsso_account_id = 222222222222\r\n"
                                     "sso_role_name = Admin\r\nregion = us-west-2\r\n"_ba);
}

// add() rereads the file before writing. If someone took the proposed name meanwhile, nothing is
// written, the notice reports the change and the name is proposed again as -2; a second add() then
// succeeds.
void TestAccountFinder::rechecksWhenTheFileChanged() {
    Fixture fixture;
    fixture.writeToken(u"corp"_s, now.addSecs(3600));
    fixture.aws.answer(u"sso-list-accounts"_s, accounts({{u"222222222222"_s, u"Acme Prod"_s}}));
    fixture.aws.answer(u"sso-list-account-roles"_s, roles(u"x"_s, {u"Admin"_s}));
    auto finder = fixture.makeFinder();
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000);
    finder->setPicked(0, true);
    QCOMPARE(finder->name(0), u"acme-prod-admin"_s);

    // Someone else takes the name meanwhile.
    const QByteArray theirs = sessionConfig + "[profile acme-prod-admin]\nregion = x\n"_ba;
    fixture.writeConfig(theirs);
    finder->add();
    QTRY_VERIFY_WITH_TIMEOUT(!finder->isWriting(), 30'000);
    QCOMPARE(fixture.config(), theirs);
    QVERIFY2(finder->notice().contains(u"changed"_s), qPrintable(finder->notice()));
    QCOMPARE(finder->name(0), u"acme-prod-admin-2"_s);

    finder->add();
    QTRY_VERIFY_WITH_TIMEOUT(!finder->isWriting(), 30'000);
    QVERIFY(fixture.config().startsWith(theirs));
    QVERIFY(fixture.config().contains("[profile acme-prod-admin-2]"));
}

void TestAccountFinder::refusesAnInvalidFile() {
    const QByteArray broken = sessionConfig + "this line is no setting\n"_ba;
    Fixture fixture(broken);
    fixture.writeToken(u"corp"_s, now.addSecs(3600));
    fixture.aws.answer(u"sso-list-accounts"_s, accounts({{u"222222222222"_s, u"Acme Prod"_s}}));
    fixture.aws.answer(u"sso-list-account-roles"_s, roles(u"x"_s, {u"Admin"_s}));
    auto finder = fixture.makeFinder();
    QVERIFY2(finder->configProblem().contains(u"Line 13"_s), qPrintable(finder->configProblem()));
    finder->start();
    QTRY_COMPARE_WITH_TIMEOUT(finder->phase(), AccountFinder::Phase::ready, 30'000);
    finder->setPicked(0, true);
    QCOMPARE(finder->addBlocker(), finder->configProblem());
    finder->add();
    QVERIFY(!finder->isWriting());
    QCOMPARE(fixture.config(), broken);
    QVERIFY(!QFile::exists(fixture.configPath() + u".skylet-backup"_s));
}

// Every recorded command shows the access token masked as **** instead of its real value.
void TestAccountFinder::neverRecordsTheToken() {
    Fixture fixture;
    auto finder = fixture.readyFinder();
    QVERIFY(!fixture.history->isEmpty());
    for (const QString& command : std::as_const(*fixture.history)) {
        QVERIFY2(!command.contains(u"aoa-secret"_s), qPrintable(command));
        QVERIFY2(command.contains(u"--access-token=****"_s), qPrintable(command));
    }
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestAccountFinder)
#include "tst_accountfinder.moc"
