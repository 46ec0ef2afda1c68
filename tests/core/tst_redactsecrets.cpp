/*
 * Table-driven Qt test for redactSecrets, which takes a CLI call's argument list and is expected
 * to return a list of the same length with secret values replaced by four asterisks.
 * masksSecretValues_data builds one named row per case, pairing input arguments with the expected
 * output, and QTest runs masksSecretValues once per row. The rows cover four rules. A flag that
 * names a secret masks the argument after it. A "name=value" flag masks only its value part. A
 * credential setting key masks the argument after it. A plain argument at position 2 or later that
 * contains a secret word is masked itself.
 */
#include "core/RedactSecrets.h"

#include <QObject>
#include <QTest>

using namespace Qt::StringLiterals;

class TestRedactSecrets final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void masksSecretValues_data();
    void masksSecretValues();
};

void TestRedactSecrets::masksSecretValues_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    // Helper that opens a named row and streams both lists into it in column order, so each case
    // below reads as name, input, expected.
    const auto row = [](const char* name, QStringList arguments, QStringList expected) {
        QTest::newRow(name) << arguments << expected;
    };
    // The single mask text expected everywhere, both as a whole argument and after "=".
    const QString m = QStringLiteral("****");

    // A flag that names a secret hides the value after it.
    row("secret flag, separate value",
        {u"secretsmanager"_s, u"put-secret-value"_s, u"--secret-string"_s, u"hunter2"_s},
        {u"secretsmanager"_s, u"put-secret-value"_s, u"--secret-string"_s, m});
    // Flag words are matched without regard to case, so the mixed-case spelling still hides
    // "hunter2".
    row("flag words in any case",
        {u"rds"_s, u"modify-db-instance"_s, u"--Master-User-PASSWORD"_s, u"hunter2"_s},
        {u"rds"_s, u"modify-db-instance"_s, u"--Master-User-PASSWORD"_s, m});
    row("passwd and private-key are secret words",
        {u"x"_s, u"y"_s, u"--passwd"_s, u"a"_s, u"--private-key"_s, u"b"_s},
        {u"x"_s, u"y"_s, u"--passwd"_s, m, u"--private-key"_s, m});
    row("--value always hides the next value",
        {u"ssm"_s, u"put-parameter"_s, u"--name"_s, u"/app/db"_s, u"--VALUE"_s, u"x"_s},
        {u"ssm"_s, u"put-parameter"_s, u"--name"_s, u"/app/db"_s, u"--VALUE"_s, m});
    // Positions 0 and 1 normally hold the service and operation, but a flag placed there still
    // masks its value.
    row("flag mask reaches positions 0 and 1", {u"--value"_s, u"abc"_s}, {u"--value"_s, m});

    // Names that merely identify a secret are not secret.
    row("-id, -arn and -name suffixes keep the value",
        {u"secretsmanager"_s, u"get-secret-value"_s, u"--secret-id"_s, u"prod/db"_s,
         u"--secret-ARN"_s, u"arn:aws:kms:x"_s, u"--token-name"_s, u"ci"_s},
        {u"secretsmanager"_s, u"get-secret-value"_s, u"--secret-id"_s, u"prod/db"_s,
         u"--secret-ARN"_s, u"arn:aws:kms:x"_s, u"--token-name"_s, u"ci"_s});
    // A flag with no secret word leaves the following argument untouched.
    row("ordinary flags keep their value",
        {u"ec2"_s, u"describe-instances"_s, u"--region"_s, u"eu-west-1"_s},
        {u"ec2"_s, u"describe-instances"_s, u"--region"_s, u"eu-west-1"_s});

    // Flags written with "=".
    row("secret flag with =", {u"x"_s, u"y"_s, u"--secret-string=hunter2"_s},
        {u"x"_s, u"y"_s, u"--secret-string=****"_s});
    row("--value with =", {u"x"_s, u"y"_s, u"--value=abc"_s}, {u"x"_s, u"y"_s, u"--value=****"_s});
    row("empty value after a secret flag", {u"x"_s, u"y"_s, u"--password="_s},
        {u"x"_s, u"y"_s, u"--password=****"_s});
    // The flag name is harmless, but its value contains a secret word, so the whole part after the
    // first "=" is masked.
    row("value mentioning a secret",
        {u"lambda"_s, u"update-function-configuration"_s,
         u"--environment=Variables={DB_PASSWORD=x}"_s},
        {u"lambda"_s, u"update-function-configuration"_s, u"--environment=****"_s});
    // Only the first "=" splits name from value: the secret flag masks "a=b" as one value, and
    // "--query" keeps "a=b" whole.
    row("split at the first =", {u"x"_s, u"y"_s, u"--secret-string=a=b"_s, u"--query=a=b"_s},
        {u"x"_s, u"y"_s, u"--secret-string=****"_s, u"--query=a=b"_s});
    row("harmless name with = keeps its value", {u"x"_s, u"y"_s, u"--secret-id=prod/db"_s},
        {u"x"_s, u"y"_s, u"--secret-id=prod/db"_s});
    // The kept argument is then judged as a whole flag for the next position: "--token-name=ci" no
    // longer ends in "-name", so its "token" makes it a secret flag and "next" is masked.
    row("kept name=value is judged whole for the next argument",
        {u"x"_s, u"y"_s, u"--token-name=ci"_s, u"next"_s},
        {u"x"_s, u"y"_s, u"--token-name=ci"_s, m});

    // Credential settings: the key stays readable, its value does not.
    row("credential key path",
        {u"configure"_s, u"set"_s, u"default.aws_secret_access_key"_s, u"wJalrXUtnFEMI"_s},
        {u"configure"_s, u"set"_s, u"default.aws_secret_access_key"_s, m});
    row("bare credential key in capitals",
        {u"configure"_s, u"set"_s, u"AWS_SESSION_TOKEN"_s, u"IQoJb3JpZ2lu"_s},
        {u"configure"_s, u"set"_s, u"AWS_SESSION_TOKEN"_s, m});
    // The trailing dot leaves an empty last piece, which is skipped, so "aws_session_token" is the
    // piece that decides.
    row("last non-empty piece counts",
        {u"configure"_s, u"set"_s, u"profile.dev.aws_session_token."_s, u"IQoJ"_s},
        {u"configure"_s, u"set"_s, u"profile.dev.aws_session_token."_s, m});
    row("credential key at position 1", {u"configure"_s, u"aws_secret_access_key"_s, u"v"_s},
        {u"configure"_s, u"aws_secret_access_key"_s, m});
    // The access key id is not one of the credential keys, so the value after it stays readable.
    row("other settings stay visible",
        {u"configure"_s, u"set"_s, u"default.aws_access_key_id"_s, u"AKIAEXAMPLE"_s},
        {u"configure"_s, u"set"_s, u"default.aws_access_key_id"_s, u"AKIAEXAMPLE"_s});
    // The key rule does not fire for a middle piece, but the argument contains "token" and is
    // masked as a plain argument, while "v" after it stays.
    row("credential key only in a middle piece",
        {u"configure"_s, u"set"_s, u"aws_session_token.x"_s, u"v"_s},
        {u"configure"_s, u"set"_s, m, u"v"_s});

    // Secret words in plain arguments.
    row("token at position 2 or later, any case",
        {u"s3"_s, u"cp"_s, u"s3://b/MyTOKEN.txt"_s, u"./Token"_s}, {u"s3"_s, u"cp"_s, m, m});
    // "get-session-token" contains a secret word, but positions 0 and 1 are exempt from the
    // plain-word rule.
    row("service and operation names are never masked",
        {u"secretsmanager"_s, u"get-session-token"_s},
        {u"secretsmanager"_s, u"get-session-token"_s});
    // A single dash does not make a flag, so "-password" is masked as a plain argument and the
    // value after it stays visible.
    row("single dash is not a flag", {u"x"_s, u"y"_s, u"-password"_s, u"hunter2"_s},
        {u"x"_s, u"y"_s, m, u"hunter2"_s});

    // How the mask-next flag carries over.
    row("a secret option's value is masked even when it reads like a credential's name",
        {u"ssm"_s, u"put-parameter"_s, u"--value"_s, u"aws_secret_access_key"_s, u"--password"_s,
         u"dev.aws_session_token"_s, u"next"_s},
        {u"ssm"_s, u"put-parameter"_s, u"--value"_s, m, u"--password"_s, m, u"next"_s});
    // The value glued on with "=" is masked inside the argument itself, so no mask is left pending
    // for "visible".
    row("masked = flag leaves the next argument alone",
        {u"x"_s, u"y"_s, u"--secret-string=abc"_s, u"visible"_s},
        {u"x"_s, u"y"_s, u"--secret-string=****"_s, u"visible"_s});
    // A pending mask applies only to a non-flag argument; "--region" is judged as a flag and
    // replaces it, so "us-east-1" shows.
    row("a following flag replaces a pending mask",
        {u"x"_s, u"y"_s, u"--secret-string"_s, u"--region"_s, u"us-east-1"_s},
        {u"x"_s, u"y"_s, u"--secret-string"_s, u"--region"_s, u"us-east-1"_s});
    // "--password" takes over as the pending flag, so "p" is masked and "q" is not.
    row("two secret flags in a row mask after the second",
        {u"x"_s, u"y"_s, u"--token"_s, u"--password"_s, u"p"_s, u"q"_s},
        {u"x"_s, u"y"_s, u"--token"_s, u"--password"_s, m, u"q"_s});
    row("mask covers only one argument", {u"x"_s, u"y"_s, u"--password"_s, u"p"_s, u"q"_s},
        {u"x"_s, u"y"_s, u"--password"_s, m, u"q"_s});
    // The pending mask claims "aws_session_token", so it is not also treated as a credential key,
    // and "v" stays visible.
    row("credential key after a pending mask is the masked value",
        {u"x"_s, u"y"_s, u"--value"_s, u"aws_session_token"_s, u"v"_s},
        {u"x"_s, u"y"_s, u"--value"_s, m, u"v"_s});
    // With nothing after the secret flag there is nothing to mask.
    row("secret flag last", {u"x"_s, u"y"_s, u"--token"_s}, {u"x"_s, u"y"_s, u"--token"_s});

    // Both spellings hide the token, and "--account-id" between them keeps its number.
    row("sign-in access token, glued or apart",
        {u"sso"_s, u"list-account-roles"_s, u"--access-token=aoaAAAAAGV-x=="_s, u"--account-id"_s,
         u"111122223333"_s, u"--access-token"_s, u"aoaB"_s},
        {u"sso"_s, u"list-account-roles"_s, u"--access-token=****"_s, u"--account-id"_s,
         u"111122223333"_s, u"--access-token"_s, m});

    row("nothing to mask", {}, {});
    // Null strings match no rule and come back as they were.
    row("empty texts", {QString(), QString(), QString()}, {QString(), QString(), QString()});
}

void TestRedactSecrets::masksSecretValues() {
    QFETCH(const QStringList, arguments);
    QFETCH(const QStringList, expected);
    // The whole list is compared, so a missing, extra or reordered argument fails the row just as
    // a wrong mask does.
    QCOMPARE(redactSecrets(arguments), expected);
}

QTEST_GUILESS_MAIN(TestRedactSecrets)
#include "tst_redactsecrets.moc"
