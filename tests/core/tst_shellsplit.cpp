/*
 * Data-driven checks of two functions: shellSplit, which breaks one command line into arguments
 * using shell-like blanks, quotes and backslashes, and runnerArguments, which turns a command into
 * the argument list for the tool with a profile and a region. Each `_data` slot fills a table
 * whose rows pair an input with the exact expected list. The slot of the same name fetches one row
 * at a time and compares the whole list. The helper quickCommand looks up a built-in command by
 * its title, so some rows check the stored command text itself rather than a copy of it.
 */
#include "core/QuickCommands.h"
#include "core/ShellSplit.h"

#include <QTest>

namespace {

QString quickCommand(const QString& title) {
    // A fixed time is passed instead of the current one, so the list of commands is the same on
    // every run.
    const QDateTime now(QDate(2024, 5, 17), QTime(9, 30), Qt::UTC);
    for (const QuickCommand& entry : QuickCommand::all(now))
        if (entry.title == title)
            return entry.command;
    // An unknown title gives an empty string, which splits to no arguments, so a renamed entry
    // makes its row fail instead of crashing.
    return {};
}

// Builds the expected lists from UTF-16 literals, so rows can hold non-ASCII text and empty
// strings without a QStringLiteral for each item.
QStringList words(std::initializer_list<const char16_t*> list) {
    QStringList result;
    for (const char16_t* word : list)
        result << QString::fromUtf16(word);
    return result;
}

} // namespace

class TestShellSplit final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The escapes in each row are C++ escapes: a doubled backslash in the source is one backslash
    // in the line that is split.
    void split_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("only blanks") << QStringLiteral(" \t \n ") << QStringList{};
        // Blanks only separate arguments, so a run of them never yields an empty argument, unlike
        // the quoted empties below.
        QTest::newRow("runs of blanks make no empty arguments")
            << QStringLiteral("  s3   ls\t\t--recursive  ")
            << words({u"s3", u"ls", u"--recursive"});
        QTest::newRow("line breaks separate")
            << QStringLiteral("s3\nls\r\nx") << words({u"s3", u"ls", u"x"});
        QTest::newRow("other Unicode blanks separate")
            << QString::fromUtf16(u"a\u00a0b\u3000c") << words({u"a", u"b", u"c"});

        // Quotes
        QTest::newRow("single-quoted blank stays one argument")
            << QStringLiteral("echo 'a b'") << words({u"echo", u"a b"});
        // Inside single quotes nothing is special, so the backslashes and the double quote all
        // arrive unchanged.
        QTest::newRow("single quotes keep backslashes and double quotes")
            << QStringLiteral("'a\\\"b\\\\c'") << words({u"a\\\"b\\\\c"});
        // An empty quote pair still produces an argument, which is the only way to pass an empty
        // string.
        QTest::newRow("empty double quotes give an empty argument")
            << QStringLiteral("a \"\" b") << words({u"a", u"", u"b"});
        QTest::newRow("empty single quotes give an empty argument")
            << QStringLiteral("''") << words({u""});
        // Quoted and unquoted pieces with no blank between them are joined: a, then "b c", then d
        // gives ab cd.
        QTest::newRow("touching pieces form one argument")
            << QStringLiteral("a\"b c\"d") << words({u"ab cd"});
        // Three touching pieces: 'it', a double-quoted apostrophe, and 's', which join into it's.
        QTest::newRow("mixed quote kinds join")
            << QStringLiteral("'it'\"'\"'s'") << words({u"it's"});
        // An unclosed quote is not an error: everything up to the end, including the trailing
        // blanks, becomes the last argument.
        QTest::newRow("unterminated double quote takes the rest")
            << QStringLiteral("s3 ls \"my bucket  ") << words({u"s3", u"ls", u"my bucket  "});
        QTest::newRow("unterminated single quote takes the rest")
            << QStringLiteral("a 'b c") << words({u"a", u"b c"});
        // An opening quote starts an argument even when nothing follows it, so an empty argument
        // is emitted.
        QTest::newRow("lone opening quote is an empty argument")
            << QStringLiteral("a \"") << words({u"a", u""});

        // Backslashes outside quotes
        QTest::newRow("escaped blank joins two words")
            << QStringLiteral("my\\ file x") << words({u"my file", u"x"});
        // Outside quotes a backslash makes the next character literal, so the line \"a\' gives
        // "a'.
        QTest::newRow("escaped quote is literal") << QStringLiteral("\\\"a\\'") << words({u"\"a'"});
        QTest::newRow("escaped backslash") << QStringLiteral("a\\\\b") << words({u"a\\b"});
        // The backslash is dropped even before an ordinary letter, and no escape sequence such as
        // a line feed is produced.
        QTest::newRow("escaped letter loses the backslash")
            << QStringLiteral("\\n") << words({u"n"});
        // An escaped blank with blanks around it is a one-character argument, not a separator.
        QTest::newRow("escaped blank alone is an argument")
            << QStringLiteral("a \\  b") << words({u"a", u" ", u"b"});
        // A final backslash has nothing left to escape, so it is kept as a literal character.
        QTest::newRow("trailing backslash stays")
            << QStringLiteral("a b\\") << words({u"a", u"b\\"});
        QTest::newRow("lone backslash") << QStringLiteral("\\") << words({u"\\"});

        // Backslashes inside double quotes
        QTest::newRow("escapes the five special characters")
            << QStringLiteral("\"\\$ \\` \\\" \\\\\"") << words({u"$ ` \" \\"});
        // The backslash is removed and the line feed itself stays in the argument, so the result
        // is a, a line feed, then b.
        QTest::newRow("escaped line feed") << QStringLiteral("\"a\\\nb\"") << words({u"a\nb"});
        // Inside double quotes any other backslash is kept, together with the character after it.
        QTest::newRow("other backslashes stay")
            << QStringLiteral("\"a\\b\\'c\"") << words({u"a\\b\\'c"});
        // The backslash pairs with x only, so the double quote after it still closes the string
        // and y is a separate argument.
        QTest::newRow("kept backslash before a closing quote still closes")
            << QStringLiteral("\"a\\x\" y") << words({u"a\\x", u"y"});
        // A backslash that ends an unclosed double-quoted string is kept as a literal.
        QTest::newRow("backslash last inside quotes stays")
            << QStringLiteral("\"a\\") << words({u"a\\"});

        // User-perceived characters
        QTest::newRow("combining mark on a quote is no quote")
            << QString::fromUtf16(u"a\"\u0301b") << words({u"a\"\u0301b"});
        // The backslash escapes e together with its combining accent as one whole character, and
        // the blank after x still separates.
        QTest::newRow("backslash escapes a whole character")
            << QString::fromUtf16(u"\\e\u0301x y") << words({u"e\u0301x", u"y"});
        // Multi-code-point emoji inside quotes come through intact, and the quoted blank between
        // them does not split the argument.
        QTest::newRow("emoji and flags pass through")
            << QString::fromUtf16(u"'👩‍💻 🇩🇪' x")
            << words({u"👩‍💻 🇩🇪", u"x"});

        // Splits the stored command and expects its query to come out as one argument that still
        // holds single quotes, brackets and a pipe.
        QTest::newRow("running servers quick command")
            << quickCommand(QStringLiteral("Running servers"))
            << words({u"ec2", u"describe-instances", u"--filters",
                      u"Name=instance-state-name,Values=running", u"--query",
                      u"Reservations[].Instances[].[Tags[?Key=='Name']|[0].Value,InstanceId,"
                      u"InstanceType,State.Name]",
                      u"--output", u"table"});
    }
    // Runs once per row of split_data and compares the whole list, so the count, the order and any
    // empty arguments all matter.
    void split() {
        QFETCH(QString, line);
        QFETCH(QStringList, arguments);
        QCOMPARE(shellSplit(line), arguments);
    }

    // The expected lists show the order: first the command's own words, with one leading lowercase
    // aws removed, then --profile and --region with their values, each added only when the command
    // does not already have that option.
    void runnerArguments_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        // Every row runs with profile "dev" and region "eu-west-1".

        QTest::newRow("both appended")
            << QStringLiteral("s3 ls")
            << words({u"s3", u"ls", u"--profile", u"dev", u"--region", u"eu-west-1"});
        // Leading blanks vanish in splitting, so aws is still the first word and is dropped.
        QTest::newRow("leading aws dropped")
            << QStringLiteral("  aws s3 ls")
            << words({u"s3", u"ls", u"--profile", u"dev", u"--region", u"eu-west-1"});
        // Only the first word is dropped, so a second aws is kept as an argument.
        QTest::newRow("only the first aws is dropped")
            << QStringLiteral("aws aws")
            << words({u"aws", u"--profile", u"dev", u"--region", u"eu-west-1"});
        // The match is exact and case-sensitive, so AWS, or a full path to the tool, stays in the
        // list as an argument.
        QTest::newRow("AWS in capitals stays")
            << QStringLiteral("AWS s3 ls")
            << words({u"AWS", u"s3", u"ls", u"--profile", u"dev", u"--region", u"eu-west-1"});
        QTest::newRow("a path to the tool stays")
            << QStringLiteral("/usr/bin/aws s3 ls")
            << words({u"/usr/bin/aws", u"s3", u"ls", u"--profile", u"dev", u"--region",
                      u"eu-west-1"});
        // The command's own --profile wins: its value is kept and dev is not added, while the
        // missing region is added.
        QTest::newRow("own profile kept, region added")
            << QStringLiteral("s3 ls --profile prod")
            << words({u"s3", u"ls", u"--profile", u"prod", u"--region", u"eu-west-1"});
        QTest::newRow("own profile with equals")
            << QStringLiteral("s3 ls --profile=prod")
            << words({u"s3", u"ls", u"--profile=prod", u"--region", u"eu-west-1"});
        // When only the region is given, the profile is still appended after the command's words.
        QTest::newRow("own region with equals")
            << QStringLiteral("s3 ls --region=us-west-2")
            << words({u"s3", u"ls", u"--region=us-west-2", u"--profile", u"dev"});
        QTest::newRow("own region as two words")
            << QStringLiteral("s3 ls --region us-west-2")
            << words({u"s3", u"ls", u"--region", u"us-west-2", u"--profile", u"dev"});
        // An option counts only by its exact name, or its name followed by =, so --profiles and
        // --region-name leave both default options to be added.
        QTest::newRow("look-alike options do not count")
            << QStringLiteral("x --profiles --region-name r")
            << words({u"x", u"--profiles", u"--region-name", u"r", u"--profile", u"dev",
                      u"--region", u"eu-west-1"});
        // Detection looks at the split arguments, so a quoted --region counts once its quotes are
        // removed; with both options given, nothing is appended.
        QTest::newRow("quoted option still counts")
            << QStringLiteral("x \"--region\" r --profile p")
            << words({u"x", u"--region", u"r", u"--profile", u"p"});
        // Only the profile and the region are added, and the output format is left to the command.
        QTest::newRow("no output format is forced")
            << QStringLiteral("ec2 describe-instances --output text")
            << words({u"ec2", u"describe-instances", u"--output", u"text", u"--profile", u"dev",
                      u"--region", u"eu-west-1"});
        // A command that is only aws leaves no words of its own, just the two appended options.
        QTest::newRow("only aws") << QStringLiteral("aws")
                                  << words({u"--profile", u"dev", u"--region", u"eu-west-1"});
    }
    // The leading :: is needed because this slot has the same name and would otherwise hide the
    // free function.
    void runnerArguments() {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QCOMPARE(::runnerArguments(command, QStringLiteral("dev"), QStringLiteral("eu-west-1")),
                 arguments);
    }

    // Compares the two results with each other, so the check holds whatever options are appended.
    void aLeadingAwsChangesNothing() {
        const QString profile = QStringLiteral("dev");
        const QString region = QStringLiteral("eu-west-1");
        QCOMPARE(::runnerArguments(QStringLiteral("aws s3 ls"), profile, region),
                 ::runnerArguments(QStringLiteral("s3 ls"), profile, region));
    }

    // The cost entry names us-east-1 itself (Cost Explorer lives there), so the selected region
    // must not be added; only the profile is.
    void costQuickCommandKeepsItsRegion() {
        // The command is fetched by title, so this follows whatever region the stored entry names.
        const QStringList arguments =
            ::runnerArguments(quickCommand(QStringLiteral("Cost this month")),
                              QStringLiteral("dev"), QStringLiteral("eu-west-1"));
        // Exactly one --region appears, and the command's own value follows it.
        QCOMPARE(arguments.count(QStringLiteral("--region")), 1);
        QCOMPARE(arguments.at(arguments.indexOf(QStringLiteral("--region")) + 1),
                 QStringLiteral("us-east-1"));
        QVERIFY(!arguments.contains(QStringLiteral("eu-west-1")));
        // The profile is missing from the command, so it is appended as the last two arguments.
        QCOMPARE(arguments.mid(arguments.size() - 2),
                 (QStringList{QStringLiteral("--profile"), QStringLiteral("dev")}));
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application, which is enough for checks that
// only handle strings.
QTEST_GUILESS_MAIN(TestShellSplit)
#include "tst_shellsplit.moc"
