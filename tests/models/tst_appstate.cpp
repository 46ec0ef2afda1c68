/*
 * Tests AppState by building it through AppStateHarness, which supplies settings, profile files,
 * an os-release file and a fake aws executable. The fake's replies are scripted per key with an
 * optional exit code, stderr text and a trailing number the tests treat as a delay in seconds.
 * Keys ending in @profile or #n narrow a reply to one profile or to one call. Each test makes a
 * state, drives a coroutine entry point such as bootstrap, selectProfile or refreshAll, and waits
 * on it with test::awaitTask. It then checks the auth state, stored preferences, and the argument
 * lists the fake recorded. Several tests use the delays to overlap runs and check that stale or
 * duplicate work is joined, ended or ignored.
 */
#include "models/AppState.h"
#include "support/AppStateHarness.h"
#include "support/AwaitTask.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Builds the JSON body of an identity check reply. Account and arn are pasted in raw without
// escaping, so callers must pass text that is already JSON-safe. UserId is always present here;
// undecodableIdentityFails removes it by writing its own body.
QByteArray identityJSON(const QByteArray& account, const QByteArray& arn) {
    return "{\"UserId\":\"AIDAEXAMPLE\",\"Account\":\"" + account + "\",\"Arn\":\"" + arn + "\"}";
}

using Harness = AppStateHarness;

// Holds three sections. default has region eu-west-1; dev has eu-central-1 and an sso_session;
// console has only a login_session and no region. loginArguments_data maps these to sso login,
// login and no arguments respectively.
const QByteArray twoProfiles = "[default]\nregion = eu-west-1\n"
                               "[profile dev]\nregion = eu-central-1\nsso_session = corp\n"
                               "[profile console]\nlogin_session = x\n";

// The exact argument list of an identity check. It is compared with signInCalls() as a whole, so
// both the order and the region text must match.
QStringList stsCall(const QString& profile, const QString& region) {
    return {QStringLiteral("sts"),       QStringLiteral("get-caller-identity"),
            QStringLiteral("--profile"), profile,
            QStringLiteral("--region"),  region,
            QStringLiteral("--output"),  QStringLiteral("json")};
}

} // namespace

class TestAppState final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls cleanup after each test function, so drainRuns runs between tests rather than
    // once at the end.
    void cleanup() { test::drainRuns(); }

    // With empty settings the state starts on profile "default" with only ec2 expanded, a default
    // AuthState, and located() false.
    void firstLaunchDefaults() {
        Harness harness;
        const auto state = harness.makeState();
        QCOMPARE(state->selectedProfileName(), QStringLiteral("default"));
        QCOMPARE(state->expanded(), QSet<ServiceKind>{ServiceKind::ec2});
        QCOMPARE(state->auth(), AuthState{});
        QVERIFY(!state->located());
        // Creation runs nothing.
        QCOMPARE(harness.locateCalls(), 0);
        QVERIFY(harness.aws.calls().isEmpty());
    }

    // The stored list holds three names, but only ec2 and s3 come back, so a stored name outside
    // that result is dropped without error.
    void preferencesAreReadAndWritten() {
        Harness harness;
        harness.settings->setValue(
            QStringLiteral("expandedSections"),
            QStringList{QStringLiteral("ec2"), QStringLiteral("s3"), QStringLiteral("iam")});
        {
            const auto state = harness.makeState();
            QCOMPARE(state->expanded(), (QSet<ServiceKind>{ServiceKind::ec2, ServiceKind::s3}));
            QSignalSpy changed(state.get(), &AppState::expandedChanged);
            // The second identical call emits nothing, so expandedChanged fires only when the set
            // actually changes; the count of 1 proves it.
            state->setExpanded({});
            state->setExpanded({});
            QCOMPARE(changed.count(), 1);
        }
        // Collapsing everything survives a restart instead of falling back to the default.
        QCOMPARE(harness.makeState()->expanded(), QSet<ServiceKind>{});
    }

    // A list where a string is expected and a number where a list is expected are each replaced by
    // their defaults instead of being coerced.
    void malformedPreferencesFallBack() {
        Harness harness;
        harness.settings->setValue(QStringLiteral("selectedProfile"),
                                   QStringList{QStringLiteral("a"), QStringLiteral("b")});
        harness.settings->setValue(QStringLiteral("expandedSections"), 42);
        const auto state = harness.makeState();
        QCOMPARE(state->selectedProfileName(), QStringLiteral("default"));
        QCOMPARE(state->expanded(), QSet<ServiceKind>{ServiceKind::ec2});
    }

    // "staging" appears in neither file. Profiles come from both config (dev) and credentials
    // (default), so bootstrap picks "default" and writes it back to settings. The scripted
    // identity answer only lets bootstrap finish.
    void startUpRepairsAStaleSelection() {
        Harness harness;
        harness.writeConfig("[profile dev]\n");
        harness.writeCredentials("[default]\n");
        harness.settings->setValue(QStringLiteral("selectedProfile"), QStringLiteral("staging"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           identityJSON("111122223333", "arn:aws:iam::111122223333:root"));
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        QCOMPARE(state->selectedProfileName(), QStringLiteral("default"));
        QCOMPARE(harness.settings->value(QStringLiteral("selectedProfile")).toString(),
                 QStringLiteral("default"));
    }

    // With no profile files there is no list to repair against, so the stored "dev" is kept. The
    // tool's stderr becomes the failure message with its trailing newline trimmed. No login
    // command is offered for a profile the state cannot see.
    void selectionKeptWithoutProfileFiles() {
        Harness harness;
        harness.settings->setValue(QStringLiteral("selectedProfile"), QStringLiteral("dev"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255,
                           "The config profile (dev) could not be found\n");
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        QVERIFY(state->profiles().isEmpty());
        QCOMPARE(state->selectedProfileName(), QStringLiteral("dev"));
        QVERIFY(!state->loginArguments());
        QCOMPARE(state->auth(),
                 AuthState::failed(QStringLiteral("The config profile (dev) could not be found")));
    }

    // The "<unset>" marker means leave the variable out of the environment, while an empty
    // QByteArray sets it to empty. The rows fix the order: profile region, then AWS_REGION, then
    // AWS_DEFAULT_REGION, then us-east-1. An empty value at an earlier step still wins and yields
    // an empty region.
    void region_data() {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QByteArray>("awsRegion");
        QTest::addColumn<QByteArray>("awsDefaultRegion");
        QTest::addColumn<QString>("region");
        const QByteArray unset = "<unset>";
        QTest::newRow("profile beats variables")
            << QByteArray("[default]\nregion = eu-central-1\n") << QByteArray("us-west-2")
            << QByteArray("ap-south-1") << QStringLiteral("eu-central-1");
        QTest::newRow("empty profile region is a value")
            << QByteArray("[default]\nregion =\n") << QByteArray("us-west-2") << unset << QString();
        QTest::newRow("AWS_REGION") << QByteArray("[default]\n") << QByteArray("us-west-2")
                                    << QByteArray("ap-south-1") << QStringLiteral("us-west-2");
        QTest::newRow("empty AWS_REGION is a value")
            << QByteArray("[default]\n") << QByteArray() << QByteArray("ap-south-1") << QString();
        QTest::newRow("AWS_DEFAULT_REGION")
            << QByteArray() << unset << QByteArray("ap-south-1") << QStringLiteral("ap-south-1");
        QTest::newRow("fallback") << QByteArray() << unset << unset << QStringLiteral("us-east-1");
    }
    // reloadProfiles alone resolves the region; no bootstrap or tool call is needed. The
    // environment is process-wide, so both variables are removed after the comparison.
    void region() {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, awsRegion);
        QFETCH(QByteArray, awsDefaultRegion);
        QFETCH(QString, region);
        Harness harness;
        harness.writeConfig(config);
        if (awsRegion != "<unset>")
            qputenv("AWS_REGION", awsRegion);
        if (awsDefaultRegion != "<unset>")
            qputenv("AWS_DEFAULT_REGION", awsDefaultRegion);
        const auto state = harness.makeState();
        test::awaitTask(state->reloadProfiles());
        QCOMPARE(state->region(), region);
        qunsetenv("AWS_REGION");
        qunsetenv("AWS_DEFAULT_REGION");
    }

    // The fake delays the check by 0.2 s, so the second bootstrap starts while the first is still
    // running. Both must share one locate and one identity check. The region eu-west-1 in the
    // expected call comes from the default section of twoProfiles.
    void bootstrapRunsOnceForEveryCaller() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.aws.answer(
            QStringLiteral("sts-get-caller-identity"),
            identityJSON("123456789012", "arn:aws:sts::123456789012:assumed-role/Admin/s-1"), 0, {},
            0.2);
        const auto state = harness.makeState();
        QSignalSpy located(state.get(), &AppState::locatedChanged);
        auto first = state->bootstrap();
        auto second = state->bootstrap();
        test::awaitTask(std::move(first));
        test::awaitTask(std::move(second));
        test::awaitTask(state->bootstrap()); // long finished: returns at once, runs nothing
        QCOMPARE(harness.locateCalls(), 1);
        QCOMPARE(located.count(), 1);
        QCOMPARE(harness.signInCalls(), QList<QStringList>{stsCall(QStringLiteral("default"),
                                                                   QStringLiteral("eu-west-1"))});
        QCOMPARE(state->auth().kind, AuthState::Kind::signedIn);
        QCOMPARE(state->identity()->account, QStringLiteral("123456789012"));
        QCOMPARE(state->awsURL(), std::optional(FakeAws::executable()));
        // The check went into the command history, once. (The sections the sign-in goes on to
        // load may be recorded too, depending on how far they got.)
        QStringList checks;
        // Only entries with the check's prefix are counted, because commands recorded by later
        // section loads would otherwise make the count vary.
        for (const HistoryEntry& entry : state->history().entries())
            if (entry.command.startsWith(u"aws sts get-caller-identity --profile default"))
                checks << entry.command;
        QCOMPARE(checks.size(), 1);
    }

    // makeState(std::nullopt) supplies no tool. Locating still completes, so located() is true,
    // but every accessor that needs the tool is empty and the fake records no call.
    void noToolFailsWithoutRunningAnything() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        const auto state = harness.makeState(std::nullopt);
        test::awaitTask(state->bootstrap());
        QVERIFY(state->located());
        QVERIFY(!state->awsURL());
        QVERIFY(!state->aws());
        QVERIFY(!state->contexts(QStringLiteral("dev"), QStringLiteral("eu-west-1")));
        QVERIFY(!state->loginArguments());
        QCOMPARE(state->auth(),
                 AuthState::failed(QStringLiteral(
                     "AWS CLI not found. Install it with `sudo apt install awscli`.")));
        QVERIFY(harness.aws.calls().isEmpty());
    }

    // When this variable is set, bootstrap does nothing at all: no locate, no tool call, and
    // located() stays false. It is unset right after bootstrap so that a failing check below
    // cannot leave it set for later tests.
    void testHostStartsNothing() {
        Harness harness;
        qputenv("XCTestConfigurationFilePath", "/tmp/whatever");
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        qunsetenv("XCTestConfigurationFilePath");
        QCOMPARE(harness.locateCalls(), 0);
        QVERIFY(harness.aws.calls().isEmpty());
        QVERIFY(!state->located());
    }

    // default's check is held for 0.6 s. QTRY waits until that check has started, then dev is
    // selected and fails at once. Afterwards the outcome must still be dev's failure with no
    // identity. The fake must also see the superseded default run ended, not merely ignored.
    void lateAnswerForAnOldProfileIsDropped() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity@default"),
                           identityJSON("111111111111", "arn:aws:iam::111111111111:root"), 0, {},
                           0.6);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity@dev"), {}, 255,
                           "Token has expired\n");
        const auto state = harness.makeState();
        auto start = state->bootstrap();
        QTRY_COMPARE(harness.identityChecks(), 1);
        test::awaitTask(state->selectProfile(QStringLiteral("dev")));
        QCOMPARE(state->auth(), AuthState::failed(QStringLiteral("Token has expired")));
        test::awaitTask(std::move(start));
        // The slow answer for "default" came back and changed nothing.
        QCOMPARE(state->auth(), AuthState::failed(QStringLiteral("Token has expired")));
        QVERIFY(!state->identity());
        QCOMPARE(harness.signInCalls().size(), 2);
        // Its run was ended rather than left to finish.
        QTRY_COMPARE(harness.aws.terminations(), 1);
    }

    // The first default check fails after 1.0 s, while dev's and the later default checks succeed
    // at once. Switching away and back therefore leaves three checks. The 1200 ms wait outlasts
    // the slow failure to prove it never replaces the newer signedIn state.
    void anOlderCheckNeverOverwritesANewerOne() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        // The first check of "default" is slow and fails; every later one succeeds at once.
        harness.aws.answer(QStringLiteral("sts-get-caller-identity@default#1"), {}, 255,
                           "Token has expired\n", 1.0);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity@default"),
                           identityJSON("111111111111", "arn:aws:iam::111111111111:root"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity@dev"),
                           identityJSON("222222222222", "arn:aws:iam::222222222222:root"));
        const auto state = harness.makeState();
        auto start = state->bootstrap();
        QTRY_COMPARE(harness.identityChecks(), 1);
        // Away and back while the first answer is still on its way.
        test::awaitTask(state->selectProfile(QStringLiteral("dev")));
        test::awaitTask(state->selectProfile(QStringLiteral("default")));
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
        test::awaitTask(std::move(start));
        QTest::qWait(1200);
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
        QCOMPARE(state->identity()->account, QStringLiteral("111111111111"));
        QCOMPARE(harness.identityChecks(), 3);
    }

    // After bootstrap the check takes 0.5 s. Ten refreshAll calls and three checkAuth calls made
    // while it runs share a single second check, so the count goes from 1 to 2 rather than to 14.
    // A refresh after it answers starts a third.
    void repeatedRefreshesJoinTheRunningCheck() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           identityJSON("111111111111", "arn:aws:iam::111111111111:root"), 0, {},
                           0.5);
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        QCOMPARE(harness.identityChecks(), 1);
        std::vector<QCoro::Task<>> refreshes;
        for (int click = 0; click < 10; ++click)
            refreshes.push_back(state->refreshAll());
        std::vector<QCoro::Task<>> retries;
        for (int click = 0; click < 3; ++click)
            retries.push_back(state->checkAuth());
        for (auto& refresh : refreshes)
            test::awaitTask(std::move(refresh));
        for (auto& retry : retries)
            test::awaitTask(std::move(retry));
        QCOMPARE(harness.identityChecks(), 2);
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));
        // Once it has answered, the next refresh asks again.
        test::awaitTask(state->refreshAll());
        QCOMPARE(harness.identityChecks(), 3);
    }

    // refreshAll made before bootstrap waits for start-up instead of locating or checking on its
    // own. The result is exactly one locate, one check, and just two authChanged emissions:
    // checking, then signedIn.
    void refreshBeforeStartUpWaitsForIt() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           identityJSON("111111111111", "arn:aws:iam::111111111111:root"));
        const auto state = harness.makeState();
        QList<AuthState> seen;
        connect(state.get(), &AppState::authChanged, this,
                [&seen, &state] { seen << state->auth(); });
        test::awaitTask(state->refreshAll());
        test::awaitTask(state->bootstrap());
        QCOMPARE(harness.locateCalls(), 1);
        QCOMPARE(harness.identityChecks(), 1);
        QCOMPARE(seen, (QList<AuthState>{{AuthState::Kind::checking, {}},
                                         {AuthState::Kind::signedIn, {}}}));
    }

    // Both ID and ID_LIKE are read, quoted or not. The Debian family gets apt and the Fedora
    // family gets dnf. Rocky is matched only through its ID_LIKE list, while any other ID, or no
    // readable file, gets the installer address.
    void theMissingToolNamesTheInstallLine_data() {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("line");
        QTest::newRow("Debian") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12\"\nID=debian\n")
                                << QStringLiteral("sudo apt install awscli");
        QTest::newRow("Ubuntu, quoted like") << QByteArray("ID=ubuntu\nID_LIKE=\"debian\"\n")
                                             << QStringLiteral("sudo apt install awscli");
        QTest::newRow("Mint") << QByteArray("ID=linuxmint\nID_LIKE=\"ubuntu debian\"\n")
                              << QStringLiteral("sudo apt install awscli");
        QTest::newRow("Fedora") << QByteArray("ID=fedora\n")
                                << QStringLiteral("sudo dnf install awscli2");
        QTest::newRow("Rocky") << QByteArray("ID=\"rocky\"\nID_LIKE=\"rhel centos fedora\"\n")
                               << QStringLiteral("sudo dnf install awscli2");
        const QString installer =
            QStringLiteral("https://awscli.amazonaws.com/awscli-exe-linux-x86_64.zip");
        QTest::newRow("Arch") << QByteArray("ID=arch\n") << installer;
        QTest::newRow("no file") << QByteArray() << installer;
    }
    // For the empty row, osReleasePath points at a path that does not exist instead of an empty
    // file being written. The state is built directly from the services, with no tool available.
    void theMissingToolNamesTheInstallLine() {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, line);
        Harness harness;
        auto services = harness.services(std::nullopt);
        if (osRelease.isEmpty())
            services.osReleasePath = QStringLiteral("/nonexistent/os-release");
        else
            harness.writeOSRelease(osRelease);
        AppState state(services);
        test::awaitTask(state.bootstrap());
        QCOMPARE(state.auth(),
                 AuthState::failed(QStringLiteral("AWS CLI not found. Install it with `") + line +
                                   QStringLiteral("`.")));
    }

    // dev's check takes 0.3 s. While it runs, auth reports checking but the identity is still
    // default's account, and it is replaced only when dev's answer arrives.
    void identityStaysWhileTheNextCheckRuns() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity@default"),
                           identityJSON("111111111111", "arn:aws:iam::111111111111:root"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity@dev"),
                           identityJSON("222222222222", "arn:aws:iam::222222222222:root"), 0, {},
                           0.3);
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        auto switching = state->selectProfile(QStringLiteral("dev"));
        QCOMPARE(state->auth().kind, AuthState::Kind::checking);
        QCOMPARE(state->identity()->account, QStringLiteral("111111111111"));
        test::awaitTask(std::move(switching));
        QCOMPARE(state->identity()->account, QStringLiteral("222222222222"));
    }

    // Selecting the profile that is already selected starts no identity check and emits no
    // authChanged.
    void selectingTheSelectedProfileDoesNothing() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           identityJSON("111111111111", "arn:aws:iam::111111111111:root"));
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        QSignalSpy auth(state.get(), &AppState::authChanged);
        test::awaitTask(state->selectProfile(QStringLiteral("default")));
        QCOMPARE(harness.signInCalls().size(), 1);
        QCOMPARE(auth.count(), 0);
    }

    // The reply lacks UserId, so decoding fails and the message names that field. QVERIFY2 prints
    // the actual message if the check fails.
    void undecodableIdentityFails() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           "{\"Account\":\"1\",\"Arn\":\"arn\"}");
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        QCOMPARE(state->auth().kind, AuthState::Kind::failed);
        QVERIFY2(state->auth().message.contains(QStringLiteral("UserId")),
                 qPrintable(state->auth().message));
    }

    // The command is chosen by the profile's keys: sso_session gives sso login, login_session
    // gives login, and neither gives nothing. value_or in the test makes "no arguments" and an
    // empty list compare equal.
    void loginArguments_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("sso") << QStringLiteral("dev")
                             << QStringList{QStringLiteral("sso"), QStringLiteral("login"),
                                            QStringLiteral("--profile"), QStringLiteral("dev")};
        QTest::newRow("console") << QStringLiteral("console")
                                 << QStringList{QStringLiteral("login"),
                                                QStringLiteral("--profile"),
                                                QStringLiteral("console")};
        QTest::newRow("other") << QStringLiteral("default") << QStringList{};
    }
    // The identity check is scripted to fail, so the login command is read in the failed state
    // where the user would need it.
    void loginArguments() {
        QFETCH(QString, profile);
        QFETCH(QStringList, arguments);
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.settings->setValue(QStringLiteral("selectedProfile"), profile);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        QCOMPARE(state->loginArguments().value_or(QStringList{}), arguments);
    }

    // The sso login takes 0.3 s, so the second login() and the checkAuth both arrive while it
    // runs, and neither changes anything. After it succeeds the state checks again with dev's
    // region, eu-central-1. That makes three calls in order: first check, login, re-check.
    void loginThenCheck() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.settings->setValue(QStringLiteral("selectedProfile"), QStringLiteral("dev"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           identityJSON("123456789012", "arn:aws:iam::123456789012:user/ops"));
        harness.aws.answer(QStringLiteral("sso-login"), "Successfully logged in", 0, {}, 0.3);
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        state->login();
        state->login(); // a second click while the first sign-in runs starts nothing
        QCOMPARE(state->auth().kind, AuthState::Kind::loggingIn);
        QVERIFY(state->isLoggingIn());
        test::awaitTask(state->checkAuth()); // does nothing while signing in
        QCOMPARE(state->auth().kind, AuthState::Kind::loggingIn);
        QTRY_COMPARE_WITH_TIMEOUT(state->auth().kind, AuthState::Kind::signedIn, 10000);
        QVERIFY(!state->isLoggingIn());
        const QList<QStringList> calls = harness.signInCalls();
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[1], (QStringList{QStringLiteral("sso"), QStringLiteral("login"),
                                        QStringLiteral("--profile"), QStringLiteral("dev")}));
        QCOMPARE(calls[2], stsCall(QStringLiteral("dev"), QStringLiteral("eu-central-1")));
    }

    // A login that exits with code 1 reports its trimmed stderr and is not followed by another
    // identity check, so only two calls are recorded.
    void failedLoginReportsTheTool() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.settings->setValue(QStringLiteral("selectedProfile"), QStringLiteral("console"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        harness.aws.answer(QStringLiteral("login"), {}, 1, "Browser flow aborted\n");
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        state->login();
        QTRY_COMPARE_WITH_TIMEOUT(state->auth(),
                                  AuthState::failed(QStringLiteral("Browser flow aborted")), 10000);
        QVERIFY(!state->isLoggingIn());
        QCOMPARE(harness.aws.calls().size(), 2);
    }

    // The sso login is held for 30 s, and QTRY waits until the fake has recorded it. cancelLogin
    // sets the cancelled state at once, before the process has actually ended. The later checks
    // confirm that the ended run neither overwrites that state nor triggers another call.
    void cancellingLoginTerminatesTheTool() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.settings->setValue(QStringLiteral("selectedProfile"), QStringLiteral("dev"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        harness.aws.answer(QStringLiteral("sso-login"), {}, 0, {}, 30);
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        state->login();
        QTRY_COMPARE(harness.aws.calls().size(), 2); // the sign-in is running
        state->cancelLogin();
        QCOMPARE(state->auth(), AuthState::failed(QStringLiteral("Login cancelled.")));
        QVERIFY(!state->isLoggingIn());
        QTRY_COMPARE_WITH_TIMEOUT(harness.aws.terminations(), 1, 10000);
        QTest::qWait(700); // past the drain grace: the ended run leaves the state alone
        QCOMPARE(state->auth(), AuthState::failed(QStringLiteral("Login cancelled.")));
        QCOMPARE(harness.aws.calls().size(), 2);
    }

    // A profile switch while the 30 s login runs ends that login, and the new profile's own check
    // decides the resulting state.
    void switchingProfileCancelsLoginAndChecksTheNewOne() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.settings->setValue(QStringLiteral("selectedProfile"), QStringLiteral("dev"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity@dev"), {}, 255, "expired\n");
        harness.aws.answer(QStringLiteral("sts-get-caller-identity@default"),
                           identityJSON("111111111111", "arn:aws:iam::111111111111:root"));
        harness.aws.answer(QStringLiteral("sso-login"), {}, 0, {}, 30);
        const auto state = harness.makeState();
        test::awaitTask(state->bootstrap());
        state->login();
        QTRY_COMPARE(harness.aws.calls().size(), 2); // the sign-in is running
        test::awaitTask(state->selectProfile(QStringLiteral("default")));
        QCOMPARE(state->auth().kind, AuthState::Kind::signedIn);
        QTRY_COMPARE_WITH_TIMEOUT(harness.aws.terminations(), 1, 10000);
    }

    // The check is held for 0.2 s, and the state is destroyed while it is outstanding. Awaiting
    // the task and then waiting 800 ms lets the reply arrive after the state is gone.
    void deletedWhileCheckingIsNeverTouched() {
        Harness harness;
        harness.writeConfig(twoProfiles);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           identityJSON("111111111111", "arn:aws:iam::111111111111:root"), 0, {},
                           0.2);
        auto state = harness.makeState();
        auto check = state->bootstrap();
        QTRY_COMPARE(state->auth().kind, AuthState::Kind::checking);
        state.reset();
        // Under AddressSanitizer a write to the freed state would abort here.
        test::awaitTask(std::move(check));
        QTest::qWait(800);
    }
};

// Runs the tests under a QCoreApplication with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
