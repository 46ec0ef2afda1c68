/*
 * Qt tests for Runner, which runs the aws executable, and for AWSContext, which appends account
 * options and decodes JSON answers. Each run must be reported to the history callback exactly
 * once, and before any error is thrown, whether it succeeds, exits non-zero, cannot start or is
 * cancelled before starting. FakeAws is primed with canned answers named by service and operation,
 * and it records the argument lists it receives. Recorder collects the history entries. The
 * displayCommand rows fix the shell quoting and secret masking of the command text that history
 * stores.
 */
#include "core/AWSContext.h"
#include "core/Error.h"
#include "core/Runner.h"
#include "support/AwaitTask.h"
#include "support/FakeAws.h"

#include <QTest>

namespace {

// Minimal decode target: jsonFields maps the JSON keys Account and Arn onto the two members for
// AWSContext::decode.
struct Identity {
    QString account;
    QString arn;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Account", &Identity::account), JSON::field("Arn", &Identity::arn)};
};

// Gathers every history entry a Runner reports, so tests can check both the count and the
// contents.
struct Recorder {
    QList<HistoryEntry> entries;
    // Defaults to the fake executable; a test passes another path to make the start fail. The
    // callback captures this, so the Recorder must outlive every run it watches.
    Runner runner(const QString& executable = FakeAws::executable()) {
        return Runner{executable, [this](const HistoryEntry& entry) { entries << entry; }};
    }
};

} // namespace

class TestRunner final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void successIsRecorded() {
        FakeAws aws;
        aws.answer(QStringLiteral("s3api-list-buckets"), "{}");
        Recorder recorder;
        // Taken before the run so the entry's date can be bounded on both sides, with one
        // millisecond of slack.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const CLIResult result = test::awaitTask(
            recorder.runner().check({QStringLiteral("s3api"), QStringLiteral("list-buckets")}));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.stdoutBytes, QByteArray("{}"));
        QCOMPARE(recorder.entries.size(), 1);
        const HistoryEntry& entry = recorder.entries.first();
        // The recorded command begins with "aws", not with the executable's path.
        QCOMPARE(entry.command, QStringLiteral("aws s3api list-buckets"));
        QCOMPARE(entry.exitCode, 0);
        QVERIFY(!entry.id.isNull());
        QVERIFY(entry.date >= before.addMSecs(-1) && entry.date <= QDateTime::currentDateTimeUtc());
        QVERIFY(entry.duration >= 0);
    }

    void failuresBecomeCLIErrors_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("description");
        // Standard error is stripped of its surrounding line breaks to form the description.
        QTest::newRow("access denied")
            << 254 << QByteArray("\nAn error occurred (AccessDenied): no\n")
            << QStringLiteral("An error occurred (AccessDenied): no");
        // With no standard error text, or only white space, the description falls back to "aws
        // failed".
        QTest::newRow("silent failure") << 1 << QByteArray() << QStringLiteral("aws failed");
        QTest::newRow("only white space")
            << 2 << QByteArray(" \n\t") << QStringLiteral("aws failed");
    }
    void failuresBecomeCLIErrors() {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, err);
        QFETCH(QString, description);
        FakeAws aws;
        aws.answer(QStringLiteral("ec2-stop-instances"), {}, exitCode, err);
        Recorder recorder;
        try {
            test::awaitTask(
                recorder.runner().check({QStringLiteral("ec2"), QStringLiteral("stop-instances")}));
            QFAIL("expected a CLIError");
        } catch (const CLIError& error) {
            // For a run that started, the error's command is "aws"; when the start fails, the full
            // path is reported instead.
            QCOMPARE(error.command, QStringLiteral("aws"));
            QCOMPARE(error.description(), description);
        }
        // Recorded before the error was raised.
        QCOMPARE(recorder.entries.size(), 1);
        QCOMPARE(recorder.entries.first().exitCode, exitCode);
    }

    // A missing executable cannot start. The entry gets exit code -1, but its command still reads
    // "aws sts".
    void runThatCannotStartIsRecordedAsMinusOne() {
        Recorder recorder;
        const QString missing = QStringLiteral("/nonexistent/bin/aws");
        try {
            test::awaitTask(recorder.runner(missing).check({QStringLiteral("sts")}));
            QFAIL("expected a CLIError");
        } catch (const CLIError& error) {
            QCOMPARE(error.command, missing);
            // The message leads with the path and ": ".
            QVERIFY(error.message.startsWith(missing + QStringLiteral(": ")));
        }
        QCOMPARE(recorder.entries.size(), 1);
        QCOMPARE(recorder.entries.first().exitCode, -1);
        QCOMPARE(recorder.entries.first().command, QStringLiteral("aws sts"));
    }

    void cancelledBeforeStartIsRecordedAsMinusOne() {
        Recorder recorder;
        std::stop_source stop;
        // Stop is requested before the call, so the run never starts and CancelledError is thrown,
        // yet an entry with -1 is still recorded.
        stop.request_stop();
        QVERIFY_THROWS_EXCEPTION(CancelledError, test::awaitTask(recorder.runner().check(
                                                     {QStringLiteral("sts")}, stop.get_token())));
        QCOMPARE(recorder.entries.size(), 1);
        QCOMPARE(recorder.entries.first().exitCode, -1);
    }

    void displayCommand_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("command");
        // An embedded single quote closes the quoting, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        QTest::newRow("single quote")
            << QStringList{QStringLiteral("it's")} << QStringLiteral("aws 'it'\\''s'");
        QTest::newRow("blank") << QStringList{QStringLiteral("a b")} << QStringLiteral("aws 'a b'");
        QTest::newRow("empty") << QStringList{QString()} << QStringLiteral("aws ''");
        // The query's brackets and asterisks stay unquoted.
        QTest::newRow("query stays bare")
            << QStringList{QStringLiteral("--query"),
                           QStringLiteral("Reservations[*].Instances[*].InstanceId")}
            << QStringLiteral("aws --query Reservations[*].Instances[*].InstanceId");
        // Pipes, semicolons, ampersands and question marks also pass bare, so not every shell
        // metacharacter triggers quoting.
        QTest::newRow("other metacharacters stay bare")
            << QStringList{QStringLiteral("a|b;c&d?")} << QStringLiteral("aws a|b;c&d?");
        QTest::newRow("dollar, backtick, backslash, double quote")
            << QStringList{QStringLiteral("$HOME"), QStringLiteral("`x`"), QStringLiteral("a\\b"),
                           QStringLiteral("say \"hi\"")}
            << QStringLiteral("aws '$HOME' '`x`' 'a\\b' 'say \"hi\"'");
        // A non-breaking space and a line break force quoting, and both are kept as they are
        // inside the quotes.
        QTest::newRow("unicode white space and line breaks")
            << QStringList{QStringLiteral("no\u00A0break"), QStringLiteral("two\nlines")}
            << QStringLiteral("aws 'no\u00A0break' 'two\nlines'");
        // Masking comes before quoting, so the mask appears bare even though the original value
        // held a blank and a quote.
        QTest::newRow("secret value masked")
            << QStringList{QStringLiteral("secretsmanager"), QStringLiteral("create-secret"),
                           QStringLiteral("--secret-string"), QStringLiteral("it's hidden")}
            << QStringLiteral("aws secretsmanager create-secret --secret-string ****");
        QTest::newRow("masked with equals") << QStringList{QStringLiteral("x"), QStringLiteral("y"),
                                                           QStringLiteral("--password=a b")}
                                            << QStringLiteral("aws x y --password=****");
    }
    void displayCommand() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, command);
        // Only the name "aws" of the executable's path appears in the displayed text.
        QCOMPARE(Runner::displayCommand(QStringLiteral("/usr/local/bin/aws"), arguments), command);
    }

    void argsAppendsAccountOptions() {
        const AWSContext context{Runner{}, QStringLiteral("dev"), QStringLiteral("eu-west-1")};
        const QStringList options{QStringLiteral("--profile"), QStringLiteral("dev"),
                                  QStringLiteral("--region"),  QStringLiteral("eu-west-1"),
                                  QStringLiteral("--output"),  QStringLiteral("json")};
        // Account options go after the caller's arguments, in the order profile, region, output,
        // and JSON output is always requested.
        QCOMPARE(context.args({}), options);
        QCOMPARE(context.args({QStringLiteral("sts"), QStringLiteral("get-caller-identity")}),
                 QStringList({QStringLiteral("sts"), QStringLiteral("get-caller-identity")}) +
                     options);
    }

    void decodeRunsTheExactCommand() {
        FakeAws aws;
        QFile fixture(QStringLiteral(SKYLET_FIXTURES "/get-caller-identity.json"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        aws.answer(QStringLiteral("sts-get-caller-identity"), fixture.readAll());
        Recorder recorder;
        const AWSContext context{recorder.runner(), QStringLiteral("dev"),
                                 QStringLiteral("eu-west-1")};
        const Identity identity = test::awaitTask(context.decode<Identity>(
            {QStringLiteral("sts"), QStringLiteral("get-caller-identity")}));
        // The fixture's answer must fill both fields.
        QVERIFY(!identity.account.isEmpty());
        QVERIFY(identity.arn.startsWith(QStringLiteral("arn:aws:")));
        const QList<QStringList> expected{
            {QStringLiteral("sts"), QStringLiteral("get-caller-identity"),
             QStringLiteral("--profile"), QStringLiteral("dev"), QStringLiteral("--region"),
             QStringLiteral("eu-west-1"), QStringLiteral("--output"), QStringLiteral("json")}};
        // The fake saw exactly one call, with the account options appended.
        QCOMPARE(aws.calls(), expected);
        QCOMPARE(recorder.entries.size(), 1);
        QCOMPARE(recorder.entries.first().command,
                 QStringLiteral("aws sts get-caller-identity --profile dev --region eu-west-1 "
                                "--output json"));
    }

    // A non-JSON answer makes decoding throw DecodingError, while the run itself succeeded and was
    // recorded with exit code 0.
    void undecodableAnswerFailsAfterRecording() {
        FakeAws aws;
        aws.answer(QStringLiteral("sts-get-caller-identity"), "Welcome! not JSON");
        Recorder recorder;
        const AWSContext context{recorder.runner(), QStringLiteral("dev"),
                                 QStringLiteral("eu-west-1")};
        QVERIFY_THROWS_EXCEPTION(
            DecodingError, test::awaitTask(context.decode<Identity>(
                               {QStringLiteral("sts"), QStringLiteral("get-caller-identity")})));
        QCOMPARE(recorder.entries.size(), 1);
        QCOMPARE(recorder.entries.first().exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
