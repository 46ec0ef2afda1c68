/*
 * Checks the static helpers of SSMSession that open a shell on an instance: the remote shell
 * command, its JSON parameter encoding, the full aws argument list and the session ID read from
 * the tool's output. Each data-driven pair works the same way: the _data slot adds named rows, and
 * the matching slot fetches them with QFETCH and compares. The startArguments rows embed
 * parameters(remoteCommand()), so the argument test checks only where the values go, while
 * parameters() checks the encoding itself.
 */
#include "models/WindowTargets.h"
#include "services/SSMSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

// Registers std::optional<QString> with the meta-type system so that addColumn and QFETCH in the
// sessionId tests can carry it.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestSSMSession final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void remoteCommandIsExact();
    void startArguments_data();
    void startArguments();
    void parameters_data();
    void parameters();
    void sessionId_data();
    void sessionId();
};

// The remote command is run by the instance's shell: one character off changes what runs there.
void TestSSMSession::remoteCommandIsExact() {
    const QString command = SSMSession::remoteCommand();
    // The length pins the parts that the prefix, middle and suffix checks leave open, so one added
    // or dropped character anywhere fails here.
    QCOMPARE(command.size(), 220);
    QVERIFY(command.startsWith(QStringLiteral("sudo -i bash -c 'd=$(docker ps --filter ")));
    // In the literal, \\\" becomes \" in the command, so the label name sits in escaped double
    // quotes inside the single-quoted bash script.
    QVERIFY(command.contains(
        QStringLiteral("--format \"{{.Label \\\"com.docker.compose.project.working_dir\\\"}}\"")));
    QVERIFY(command.endsWith(
        QStringLiteral("| head -n 1); cd \"${d:-$HOME}\" 2>/dev/null; exec bash -il'")));
}

void TestSSMSession::startArguments_data() {
    QTest::addColumn<ShellTarget>("target");
    QTest::addColumn<QStringList>("expected");

    // The expected list reuses the real encoder's output, so a fault in the encoding shows up in
    // parameters(), not here.
    const QString parameters = SSMSession::parameters(SSMSession::remoteCommand());
    // The rows give ShellTarget as instance, display name, profile, region; only instance, profile
    // and region reach the list, at indexes 3, 5 and 7.
    auto expected = [&parameters](const char* instance, const char* profile, const char* region) {
        return QStringList{QStringLiteral("ssm"),
                           QStringLiteral("start-session"),
                           QStringLiteral("--target"),
                           QString::fromUtf8(instance),
                           QStringLiteral("--profile"),
                           QString::fromUtf8(profile),
                           QStringLiteral("--region"),
                           QString::fromUtf8(region),
                           QStringLiteral("--document-name"),
                           QStringLiteral("AWS-StartInteractiveCommand"),
                           QStringLiteral("--parameters"),
                           parameters};
    };
    QTest::newRow("dev") << ShellTarget{QStringLiteral("i-0abc"), QStringLiteral("web-1"),
                                        QStringLiteral("dev"), QStringLiteral("eu-west-1")}
                         << expected("i-0abc", "dev", "eu-west-1");
    // The display name is not part of any command.
    QTest::newRow("name ignored") << ShellTarget{QStringLiteral("i-0abc"),
                                                 QStringLiteral("--profile evil"),
                                                 QStringLiteral("dev"), QStringLiteral("eu-west-1")}
                                  << expected("i-0abc", "dev", "eu-west-1");
    // Each value stays one argument, whatever it contains.
    QTest::newRow("blanks and quotes")
        << ShellTarget{QStringLiteral("i-1 2"), QStringLiteral("n"), QStringLiteral("it's"),
                       QStringLiteral("us-east-1")}
        << expected("i-1 2", "it's", "us-east-1");
}

void TestSSMSession::startArguments() {
    QFETCH(ShellTarget, target);
    QFETCH(QStringList, expected);

    const QStringList arguments = SSMSession::startArguments(target);
    // Twelve is the two subcommand words plus five flag/value pairs.
    QCOMPARE(arguments.size(), 12);
    QCOMPARE(arguments, expected);
}

void TestSSMSession::parameters_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QStringLiteral("ls -l")
                           << QStringLiteral("{\"command\":[\"ls -l\"]}");
    QTest::newRow("slash not escaped")
        << QStringLiteral("cat /etc/hosts") << QStringLiteral("{\"command\":[\"cat /etc/hosts\"]}");
    // Traced: the command echo "a\b" encodes as echo \"a\\b\", with each quote and the backslash
    // escaped once.
    QTest::newRow("quotes and backslashes")
        << QStringLiteral("echo \"a\\b\"")
        << QStringLiteral("{\"command\":[\"echo \\\"a\\\\b\\\"\"]}");
    // A null QString still encodes as one empty string in the array, never as null or an empty
    // array.
    QTest::newRow("empty") << QString() << QStringLiteral("{\"command\":[\"\"]}");
    // The command's own \" gains a second level, becoming \\\" in the JSON, and its single quotes
    // pass through unescaped.
    QTest::newRow("remote command")
        << SSMSession::remoteCommand()
        << QStringLiteral("{\"command\":[\"sudo -i bash -c 'd=$(docker ps --filter "
                          "label=com.docker.compose.project.working_dir --format \\\"{{.Label "
                          "\\\\\\\"com.docker.compose.project.working_dir\\\\\\\"}}\\\" "
                          "2>/dev/null | head -n 1); "
                          "cd \\\"${d:-$HOME}\\\" 2>/dev/null; exec bash -il'\"]}");
}

void TestSSMSession::parameters() {
    QFETCH(QString, command);
    QFETCH(QString, expected);

    const QString json = SSMSession::parameters(command);
    QCOMPARE(json, expected);
    // JSON allows "\/" for a slash; the expected strings require slashes to stay bare.
    QVERIFY(!json.contains(QStringLiteral("\\/")));
    // Whatever the command, the tool reads back exactly that command.
    const QJsonObject decoded = QJsonDocument::fromJson(json.toUtf8()).object();
    QCOMPARE(decoded.keys(), QStringList{QStringLiteral("command")});
    QCOMPARE(decoded.value(QStringLiteral("command")).toArray(), QJsonArray{command});
}

void TestSSMSession::sessionId_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<std::optional<QString>>("expected");

    const std::optional<QString> id = QStringLiteral("user1-0a1b2c3d");
    QTest::newRow("CR LF") << QStringLiteral("Starting session with SessionId: user1-0a1b2c3d\r\n")
                           << id;
    QTest::newRow("LF") << QStringLiteral("Starting session with SessionId: user1-0a1b2c3d\n")
                        << id;
    QTest::newRow("CR only") << QStringLiteral("Starting session with SessionId: user1-0a1b2c3d\r")
                             << id;
    // An ID counts only once CR or LF follows it, so output cut off mid-line yields nothing rather
    // than a partial ID.
    QTest::newRow("no line ending yet")
        << QStringLiteral("Starting session with SessionId: user1-0a1b2c3d")
        << std::optional<QString>();
    // Text before the marker on the same line, here an escape sequence and a word, does not stop
    // the match.
    QTest::newRow("text before on the line")
        << QStringLiteral("\x1b[0mnoise Starting session with SessionId: user1-0a1b2c3d\r\n") << id;
    QTest::newRow("earlier lines and later output")
        << QStringLiteral("hello\r\nStarting session with SessionId: user1-0a1b2c3d\r\n$ ") << id;
    // A blank between the ID and the line ending rejects the line: the ID must run straight to CR
    // or LF.
    QTest::newRow("blank before the line ending")
        << QStringLiteral("Starting session with SessionId: user1-0a1b2c3d \r\n")
        << std::optional<QString>();
    QTest::newRow("no id") << QStringLiteral("Starting session with SessionId: \r\n")
                           << std::optional<QString>();
    QTest::newRow("other text") << QStringLiteral("An error occurred (TargetNotConnected)\n")
                                << std::optional<QString>();
    // With two marker lines, the first one wins.
    QTest::newRow("first of two") << QStringLiteral("Starting session with SessionId: a-1\r\n"
                                                    "Starting session with SessionId: b-2\r\n")
                                  << std::optional<QString>(QStringLiteral("a-1"));
}

void TestSSMSession::sessionId() {
    QFETCH(QString, output);
    QFETCH(std::optional<QString>, expected);

    QCOMPARE(SSMSession::sessionId(output), expected);
}

// Builds a main that runs the slots under a QCoreApplication, without any widgets.
QTEST_GUILESS_MAIN(TestSSMSession)
#include "tst_ssmsession.moc"
