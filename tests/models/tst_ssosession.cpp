/*
 * Checks how the SSO token cache is found and read, and how the session clock turns the cached
 * expiry into text, a one-time warning and a sign-out of the app state. The parts that need no
 * state are tested through data tables: the cache key from parsed config, expiry parsing, the
 * kinds a cache read returns and the remaining-time text. The other tests run a clock over a
 * signed-in AppState that the fixture builds, and the clock reads the test's time through a shared
 * QDateTime. Each step moves that time and calls update, so each step of a test is one reread at a
 * known moment. Calling writeExpiry between steps stands for a sign-in made elsewhere.
 */
#include "models/AppState.h"
#include "models/SsoSessionClock.h"
#include "services/SsoTokenCache.h"
#include "support/AppStateHarness.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Caller identity the fake tool gives for sts get-caller-identity, so bootstrap ends signed in;
// the same answer later lets identity checks succeed.
const QByteArray identity =
    R"({"UserId":"AROA:me","Account":"123456789012","Arn":"arn:aws:sts::123456789012:assumed-role/Admin/me"})";

// sha1("corp"): the file the aws tool keeps the session "corp" in.
const QString corpKey = QStringLiteral("ee0bfd2552fbd840c02cc48b6e823320543c450f");

// Fixed UTC time the fixture's clock starts at; every expiry a test writes is an offset from it,
// so remaining times come out exact.
const QDateTime start = QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);

// A signed-in SSO profile, a cache folder of its own and a clock the test moves.
class Fixture {
public:
    // Builds the state in order: config naming the session corp for the default profile, answers
    // for the runs bootstrap may make, then bootstrap, which must end signed in before any test
    // moves the clock.
    Fixture() {
        harness.writeConfig("[default]\nregion = eu-west-1\nsso_session = corp\n"
                            "[sso-session corp]\nsso_start_url = https://my-sso.awsapps.com/start\n"
                            "sso_region = eu-west-1\n");
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), identity);
        // The other two answers are empty lists, so any instance or cost query made during
        // bootstrap finds nothing.
        harness.aws.answer(QStringLiteral("ec2-describe-instances"), R"({"Reservations":[]})");
        harness.aws.answer(QStringLiteral("ce-get-cost-and-usage"), R"({"ResultsByTime":[]})");
        state = harness.makeState();
        test::awaitTask(state->bootstrap());
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
    }

    // The time source copies the shared pointer, so later advance calls change what the clock
    // reads; passing false leaves it unstarted so a test can connect a spy before start runs.
    void makeClock(bool started = true) {
        clock = std::make_unique<SsoSessionClock>(
            *state, SsoSessionClock::Services{[now = now] { return *now; }, cache.path(), {}});
        if (started)
            clock->start();
    }

    // Writes raw bytes where the clock looks for the corp session, truncating so a shorter token
    // leaves nothing of an earlier one.
    void writeToken(const QByteArray& json) const {
        QFile file(cache.filePath(corpKey + QStringLiteral(".json")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }
    // A UTC QDateTime in Qt::ISODate ends in Z, the zulu form parseExpiry accepts; the access
    // token is included so a test can check that it is not shown.
    void writeExpiry(const QDateTime& at) const {
        writeToken(R"({"startUrl":"https://my-sso.awsapps.com/start","region":"eu-west-1",)"
                   R"("accessToken":"secret-token","expiresAt":")" +
                   at.toString(Qt::ISODate).toUtf8() + R"("})");
    }

    // Moves the shared time and calls update, so advance(0s) is a plain reread at the current
    // time; after advance(60s) twice the clock sees start plus 120 s.
    void advance(std::chrono::seconds by) const {
        *now = now->addSecs(by.count());
        clock->update();
    }

    AppStateHarness harness;
    QTemporaryDir cache;
    std::shared_ptr<QDateTime> now = std::make_shared<QDateTime>(start);
    std::unique_ptr<AppState> state;
    // Declared after state so it is destroyed first, since the clock holds a reference to the
    // state.
    std::unique_ptr<SsoSessionClock> clock;
};

} // namespace

class TestSsoSession final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Drains runs still pending when each test function ends, before the next one starts.
    void cleanup() { test::drainRuns(); }

    // Each row pairs a config and a profile with the expected cache key. The session name wins
    // over a start URL, and the default section and a header with extra spaces still count. A
    // profile without SSO keys, a profile not in the config, or an sso-session section gives no
    // key.
    void cacheKeyNamesTheSessionOrTheStartURL_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<std::optional<QString>>("key");

        QTest::newRow("session") << QStringLiteral("[profile dev]\nsso_session = corp\n")
                                 << QStringLiteral("dev") << std::optional(corpKey);
        // Profiles from before sessions existed name the start URL.
        QTest::newRow("start url")
            << QStringLiteral("[profile dev]\nsso_start_url = https://my-sso.awsapps.com/start\n")
            << QStringLiteral("dev")
            << std::optional(QStringLiteral("a00fce5cb007c23a469c136160398db65edcb180"));
        QTest::newRow("session wins")
            << QStringLiteral("[profile dev]\nsso_start_url = https://my-sso.awsapps.com/start\n"
                              "sso_session = corp\n")
            << QStringLiteral("dev") << std::optional(corpKey);
        QTest::newRow("default") << QStringLiteral("[default]\nsso_session = corp\n")
                                 << QStringLiteral("default") << std::optional(corpKey);
        // Extra spaces inside the header do not stop it naming dev.
        QTest::newRow("spaced header") << QStringLiteral("[profile  dev ]\nsso_session = corp\n")
                                       << QStringLiteral("dev") << std::optional(corpKey);
        QTest::newRow("keys") << QStringLiteral("[profile dev]\nregion = eu-west-1\n")
                              << QStringLiteral("dev") << std::optional<QString>();
        QTest::newRow("not configured") << QStringLiteral("[profile dev]\nsso_session = corp\n")
                                        << QStringLiteral("ci") << std::optional<QString>();
        // The session's own section is no profile.
        QTest::newRow("session section")
            << QStringLiteral("[sso-session corp]\nsso_start_url = https://x/start\n")
            << QStringLiteral("corp") << std::optional<QString>();
    }
    // The config is parsed first, so the header forms in the rows are judged as parseINI reads
    // them.
    void cacheKeyNamesTheSessionOrTheStartURL() {
        QFETCH(QString, config);
        QFETCH(QString, profile);
        QFETCH(std::optional<QString>, key);
        QCOMPARE(SsoTokenCache::cacheKey(AWSProfiles::parseINI(config), profile), key);
    }

    // Each form with a zone gives the same UTC moment; for example, 10:00 at +01:00 is 09:00Z, and
    // a .500 fraction keeps its milliseconds.
    void expiryFormats_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("expected");

        const auto at = std::optional(QDateTime(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC));
        QTest::newRow("zulu") << QStringLiteral("2026-12-13T09:00:00Z") << at;
        QTest::newRow("tool's UTC suffix") << QStringLiteral("2026-12-13T09:00:00UTC") << at;
        QTest::newRow("offset") << QStringLiteral("2026-12-13T10:00:00+01:00") << at;
        QTest::newRow("fraction") << QStringLiteral("2026-12-13T09:00:00.500Z")
                                  << std::optional(QDateTime(QDate(2026, 12, 13),
                                                             QTime(9, 0, 0, 500), Qt::UTC));
        // Without a zone the moment is unknown.
        QTest::newRow("no zone") << QStringLiteral("2026-12-13T09:00:00")
                                 << std::optional<QDateTime>();
        // Text that is not a time and an empty string both give nothing rather than a default.
        QTest::newRow("garbage") << QStringLiteral("tomorrow") << std::optional<QDateTime>();
        QTest::newRow("empty") << QString() << std::optional<QDateTime>();
    }
    void expiryFormats() {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, expected);
        QCOMPARE(SsoTokenCache::parseExpiry(text), expected);
    }

    // Three outcomes are told apart. A key with no file is missing, a file that gives no string
    // expiry for any reason is unreadable, and a string expiry is found.
    void cacheFilesThatSayNothing_data() {
        QTest::addColumn<QByteArray>("content"); // "DIR": a folder in the file's place
        QTest::addColumn<SsoTokenCache::Expiry::Kind>("kind");

        QTest::newRow("no expiry")
            << QByteArray(R"({"accessToken":"x"})") << SsoTokenCache::Expiry::Kind::unreadable;
        QTest::newRow("not json") << QByteArray("{\"expiresAt\":")
                                  << SsoTokenCache::Expiry::Kind::unreadable;
        // An expiresAt that is a number rather than a string counts as unreadable.
        QTest::newRow("number") << QByteArray(R"({"expiresAt":1765616400})")
                                << SsoTokenCache::Expiry::Kind::unreadable;
        // The DIR marker makes the row create a directory where the file would be.
        QTest::newRow("folder") << QByteArray("DIR") << SsoTokenCache::Expiry::Kind::unreadable;
        QTest::newRow("found") << QByteArray(R"({"expiresAt":"2026-12-13T09:00:00Z"})")
                               << SsoTokenCache::Expiry::Kind::found;
    }
    void cacheFilesThatSayNothing() {
        QFETCH(QByteArray, content);
        QFETCH(SsoTokenCache::Expiry::Kind, kind);
        // A folder of its own per row, so no row sees another row's file.
        QTemporaryDir dir;
        const QString path = dir.filePath(corpKey + QStringLiteral(".json"));
        if (content == "DIR") {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(SsoTokenCache::read(dir.path(), corpKey).kind, kind);
        // The same folder read for a key with no file gives missing, whatever the row wrote.
        QCOMPARE(SsoTokenCache::read(dir.path(), QStringLiteral("other")).kind,
                 SsoTokenCache::Expiry::Kind::missing);
    }

    // Minutes are rounded up, and sixty of them make an hour. 481 s gives 9 min, 20 s gives 1 min,
    // and 3570 s rounds to 60 min, shown as 1 h. Whole hours drop the minutes, and zero or less
    // reads as ended.
    void sessionText_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");

        QTest::newRow("hours and minutes")
            << qint64(3 * 3600 + 12 * 60) << QStringLiteral("Session ends in 3 h 12 min");
        QTest::newRow("whole hours") << qint64(8 * 3600) << QStringLiteral("Session ends in 8 h");
        QTest::newRow("minutes") << qint64(9 * 60) << QStringLiteral("Session ends in 9 min");
        // Rounded up: never less time than there is.
        QTest::newRow("part minute")
            << qint64(8 * 60 + 1) << QStringLiteral("Session ends in 9 min");
        QTest::newRow("seconds") << qint64(20) << QStringLiteral("Session ends in 1 min");
        QTest::newRow("just under an hour")
            << qint64(59 * 60 + 30) << QStringLiteral("Session ends in 1 h");
        QTest::newRow("ended") << qint64(0) << QStringLiteral("Session ended");
        QTest::newRow("long ended") << qint64(-7200) << QStringLiteral("Session ended");
    }
    void sessionText() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(SsoSessionClock::sessionText(std::chrono::seconds(seconds)), text);
    }

    // Whether there is no file or one that cannot be read, the clock learns no end: no expiry,
    // empty text, no warning and no signal after ten minutes.
    void nothingToTellWithoutAUsableCache_data() {
        QTest::addColumn<QByteArray>("token"); // empty: no cache file

        QTest::newRow("no cache") << QByteArray();
        QTest::newRow("unreadable") << QByteArray("not json");
    }
    void nothingToTellWithoutAUsableCache() {
        QFETCH(QByteArray, token);
        Fixture fixture;
        if (!token.isEmpty())
            fixture.writeToken(token);
        fixture.makeClock();
        QSignalSpy warned(fixture.clock.get(), &SsoSessionClock::aboutToEnd);
        fixture.advance(10min);
        QCOMPARE(fixture.clock->expiresAt(), std::nullopt);
        QCOMPARE(fixture.clock->text(), QString());
        QVERIFY(!fixture.clock->warning());
        QCOMPARE(warned.count(), 0);
        // Without a known end the sign-in stands.
        QVERIFY(fixture.state->auth().is(AuthState::Kind::signedIn));
    }

    // The clock starts with no cache file, then an expiry 60 s in the past appears. One update
    // signs out with a message naming the profile, clears the identity, and shows the end with the
    // warning flag set. Even so, aboutToEnd does not fire for a session that is already over.
    void anEndedSessionSignsOutAtOnce() {
        Fixture fixture;
        const auto checks = fixture.harness.identityChecks();
        fixture.makeClock();
        QSignalSpy warned(fixture.clock.get(), &SsoSessionClock::aboutToEnd);
        fixture.writeExpiry(start.addSecs(-60));
        fixture.advance(0s);
        QVERIFY(fixture.state->auth().is(AuthState::Kind::failed));
        QVERIFY(fixture.state->auth().message.contains(u"default"));
        QCOMPARE(fixture.state->identity(), std::nullopt);
        QCOMPARE(fixture.clock->text(), QStringLiteral("Session ended"));
        QVERIFY(fixture.clock->warning());
        QCOMPARE(warned.count(), 0);
        // Known from the cache alone: no run of the tool.
        QCOMPARE(fixture.harness.identityChecks(), checks);
    }

    // With 90 s left, the first update leaves 30 s and the session stands; the second reaches
    // exactly 0 s, which already counts as ended.
    void theEndSignsOutWhenItComes() {
        Fixture fixture;
        fixture.writeExpiry(start.addSecs(90));
        fixture.makeClock();
        QVERIFY(fixture.state->auth().is(AuthState::Kind::signedIn));
        fixture.advance(60s);
        QVERIFY(fixture.state->auth().is(AuthState::Kind::signedIn));
        fixture.advance(30s);
        QVERIFY(fixture.state->auth().is(AuthState::Kind::failed));
        // A retry the tool answers stands: the ended session is taken back once.
        test::awaitTask(fixture.state->checkAuth());
        QVERIFY(fixture.state->auth().is(AuthState::Kind::signedIn));
        // The cached end is 60 s past by now, yet this update leaves the renewed sign-in alone.
        fixture.advance(60s);
        QVERIFY(fixture.state->auth().is(AuthState::Kind::signedIn));
    }

    // Starting over an ended cache signs out at once. Later updates make no identity check until
    // the file holds a later expiry; then exactly one check runs and signs in again.
    void aSignInElsewhereAfterTheEndChecksAgain() {
        Fixture fixture;
        fixture.writeExpiry(start.addSecs(-60));
        fixture.makeClock();
        QVERIFY(fixture.state->auth().is(AuthState::Kind::failed));
        const auto checks = fixture.harness.identityChecks();
        fixture.advance(60s);
        QCOMPARE(fixture.harness.identityChecks(), checks);
        // Here now is start plus 60 s, so after the next advance 8 h minus 60 s remain, shown as 7
        // h 59 min.
        fixture.writeExpiry(fixture.now->addSecs(8 * 3600));
        fixture.advance(60s);
        // The identity check finishes asynchronously, so the test polls for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.state->auth().is(AuthState::Kind::signedIn), 10000);
        QCOMPARE(fixture.harness.identityChecks(), checks + 1);
        QCOMPARE(fixture.clock->text(), QStringLiteral("Session ends in 7 h 59 min"));
    }

    // The warning holds from 15 minutes left downward: 14 and 15 warn, while 16 and 192 do not.
    // Each row then updates twice more to show the signal fires at most once.
    void warnsOnceInsideTheLastQuarterHour_data() {
        QTest::addColumn<int>("minutesLeft");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("text");

        QTest::newRow("14 min") << 14 << true << QStringLiteral("Session ends in 14 min");
        QTest::newRow("15 min") << 15 << true << QStringLiteral("Session ends in 15 min");
        QTest::newRow("16 min") << 16 << false << QStringLiteral("Session ends in 16 min");
        QTest::newRow("3 h 12 min") << 192 << false << QStringLiteral("Session ends in 3 h 12 min");
    }
    void warnsOnceInsideTheLastQuarterHour() {
        QFETCH(int, minutesLeft);
        QFETCH(bool, warning);
        QFETCH(QString, text);
        Fixture fixture;
        fixture.makeClock();
        QSignalSpy warned(fixture.clock.get(), &SsoSessionClock::aboutToEnd);
        fixture.writeExpiry(start.addSecs(minutesLeft * 60));
        fixture.advance(0s);
        QCOMPARE(fixture.clock->text(), text);
        QCOMPARE(fixture.clock->warning(), warning);
        QCOMPARE(warned.count(), warning ? 1 : 0);
        // Another update at the same moment and one 30 s later must not repeat the signal.
        fixture.advance(0s);
        fixture.advance(30s);
        QCOMPARE(warned.count(), warning ? 1 : 0);
        QVERIFY(fixture.state->auth().is(AuthState::Kind::signedIn));
    }

    // An unstarted clock has read nothing and shows empty text. start itself emits when the end is
    // already near, so a spy connected before start sees the signal.
    void aWarningDueAtStartReachesWhoeverConnectedFirst() {
        Fixture fixture;
        fixture.writeExpiry(start.addSecs(10 * 60));
        fixture.makeClock(false);
        QSignalSpy warned(fixture.clock.get(), &SsoSessionClock::aboutToEnd);
        QCOMPARE(fixture.clock->text(), QString());
        fixture.clock->start();
        QCOMPARE(warned.count(), 1);
        // The signal's second argument carries the text; its first is the profile name.
        QVERIFY(warned.last().at(1).toString().contains(u"ends in 10 min"));

        // Nobody could show it: it goes out again, with the time left then, and only once.
        fixture.clock->warningMissed();
        fixture.advance(60s);
        QCOMPARE(warned.count(), 2);
        QVERIFY(warned.last().at(1).toString().contains(u"ends in 9 min"));
        fixture.advance(60s);
        QCOMPARE(warned.count(), 2);
    }

    // The expiry is 16 min out, so there is no warning at start and one at 15 min that names the
    // default profile, with none on later updates. A token with a later end clears the flag
    // without a signal, and its own warning comes 14 min before its end.
    void theWarningGoesOutOnceAndARefreshedTokenResetsIt() {
        Fixture fixture;
        fixture.writeExpiry(start.addSecs(16 * 60));
        fixture.makeClock();
        QSignalSpy warned(fixture.clock.get(), &SsoSessionClock::aboutToEnd);
        QVERIFY(!fixture.clock->warning());
        fixture.advance(60s); // 15 min left
        QCOMPARE(warned.count(), 1);
        QCOMPARE(warned.first().at(0).toString(), QStringLiteral("default"));
        QVERIFY(fixture.clock->warning());
        fixture.advance(60s);
        fixture.advance(5min);
        QCOMPARE(warned.count(), 1);

        // A sign-in elsewhere wrote a new token: a new session with a warning of its own.
        fixture.writeExpiry(fixture.now->addSecs(8 * 3600));
        fixture.advance(0s);
        QVERIFY(!fixture.clock->warning());
        QCOMPARE(fixture.clock->text(), QStringLiteral("Session ends in 8 h"));
        QCOMPARE(warned.count(), 1);
        // The new end is 8 h after now; advancing 8 h minus 840 s leaves 840 s, which is 14 min
        // and inside the warning window.
        fixture.advance(std::chrono::seconds(8 * 3600 - 14 * 60));
        QCOMPARE(warned.count(), 2);
        QVERIFY(fixture.state->auth().is(AuthState::Kind::signedIn));
    }

    // The login run keeps the state logging in while the fake time passes. Neither the near end
    // nor the passed end warns or changes auth, and the token the login writes brings a signed-in
    // state with 8 h left.
    void noWarningWhileSigningIn() {
        Fixture fixture;
        fixture.writeExpiry(start.addSecs(20 * 60));
        fixture.makeClock();
        QSignalSpy warned(fixture.clock.get(), &SsoSessionClock::aboutToEnd);
        // The sso-login answer has exit code 0; login() returns before it completes, so the state
        // is still logging in on the next line.
        fixture.harness.aws.answer(QStringLiteral("sso-login"), {}, 0, {}, 1.5);
        fixture.state->login();
        QVERIFY(fixture.state->isLoggingIn());
        // With 10 min left, this update would warn in a signed-in state.
        fixture.advance(10min);
        QCOMPARE(warned.count(), 0);
        // The end passing during the sign-in leaves its state alone.
        fixture.advance(11min);
        QVERIFY(fixture.state->auth().is(AuthState::Kind::loggingIn));
        // The sign-in wrote a fresh token.
        fixture.writeExpiry(fixture.now->addSecs(8 * 3600));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.state->auth().is(AuthState::Kind::signedIn), 10000);
        QCOMPARE(fixture.clock->text(), QStringLiteral("Session ends in 8 h"));
        QCOMPARE(warned.count(), 0);
    }

    // The cached token has expired, so both a failure message and clock text are produced; neither
    // may contain the access token from the file.
    void theTokenIsNeverShown() {
        Fixture fixture;
        fixture.writeExpiry(start.addSecs(-60));
        fixture.makeClock();
        QVERIFY(!fixture.state->auth().message.contains(u"secret-token"));
        QVERIFY(!fixture.clock->text().contains(u"secret-token"));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSsoSession)
#include "tst_ssosession.moc"
