/*
 * Tests AWSProfiles: parseINI turns text into named sections of key/value pairs, sectionNames
 * lists headers in file order, and merge combines parsed config sections with credentials section
 * names into a sorted list of AWSProfile. load and loadNoting read the files named by
 * AWS_CONFIG_FILE and AWS_SHARED_CREDENTIALS_FILE, or those under HOME/.aws, and loadNoting also
 * returns notes about files it could not use. Sorting follows ICU's default locale, so every test
 * that sorts fixes it through LocaleGuard. Tests that change environment variables hold an
 * EnvironmentGuard for each.
 */
#include "core/AWSProfiles.h"
#include "support/EnvironmentGuard.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unicode/locid.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using Sections = AWSProfiles::Sections;

// Needed for AWSProfile and QList<AWSProfile> to serve as QTest data columns.
Q_DECLARE_METATYPE(AWSProfile)

char* toString(const AWSProfile& profile) {
    // Indexed by int(loginKind), so the order here must match LoginKind's enumerators sso,
    // console, other.
    const char* kinds[] = {"sso", "console", "other"};
    // The region is printed in quotes so that an empty region ("") differs from none in failure
    // output.
    const QString region =
        profile.region ? QString(u'"' + *profile.region + u'"') : QStringLiteral("none");
    return QTest::toString(
        QStringLiteral("%1 (region %2, %3)")
            .arg(profile.name, region, QLatin1StringView(kinds[int(profile.loginKind)])));
}

namespace {

// The defaults, no region and LoginKind::other, describe a profile known only by its name.
AWSProfile profile(const char* name, std::optional<QString> region = std::nullopt,
                   LoginKind kind = LoginKind::other) {
    return {QString::fromUtf8(name), std::move(region), kind};
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// ICU reads the locale once from the environment; tests that need another one set it here.
struct LocaleGuard {
    // Captured by the member initializer before the constructor body replaces the default.
    icu::Locale saved = icu::Locale::getDefault();
    explicit LocaleGuard(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        // The status is not checked; an unknown name still yields some ICU locale.
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~LocaleGuard() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestAWSProfiles final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseINI_data();
    void parseINI();
    void sectionNames_data();
    void sectionNames();
    void merge_data();
    void merge();
    void sortOrder_data();
    void sortOrder();
    void load_data();
    void load();
    void hostileConfigGivesANote_data();
    void hostileConfigGivesANote();
    void fileLocations_data();
    void fileLocations();
    void equalityAndHash();
};

void TestAWSProfiles::parseINI_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Sections>("expected");

    QTest::newRow("empty text") << QString() << Sections{};
    // Whitespace-only lines are skipped, and keys and values lose surrounding spaces and tabs.
    QTest::newRow("keys and values trimmed")
        << text("[profile dev]\n  \t\nregion = eu-west-1\noutput=json\t\n")
        << Sections{{text("profile dev"),
                     {{text("region"), text("eu-west-1")}, {text("output"), text("json")}}}};
    QTest::newRow("section without keys") << text("[default]\n") << Sections{{text("default"), {}}};
    // Headers lose only spaces and tabs: the double inner space stays, and the no-break spaces at
    // both ends stay. The last header also has no closing newline.
    QTest::newRow("section name trimmed of blanks only")
        << text("  [ \tprofile  spaced \t]  \n[\u00A0odd\u00A0]")
        << Sections{{text("profile  spaced"), {}}, {text("\u00A0odd\u00A0"), {}}};
    // # and ; start a comment only at the beginning of a line; "# main" after a value stays part
    // of it.
    QTest::newRow("comments only at line start")
        << text("# a comment\n[a]\n; also a comment\nregion = us-east-1 # main\n  # indented\n")
        << Sections{{text("a"), {{text("region"), text("us-east-1 # main")}}}};
    // Lines split at the first = only; "=orphan" gives an empty key.
    QTest::newRow("value keeps everything after the first =")
        << text("[a]\ncredential_process = tool --arg=1 --x==y\n=orphan\n")
        << Sections{{text("a"),
                     {{text("credential_process"), text("tool --arg=1 --x==y")},
                      {QString(), text("orphan")}}}};
    QTest::newRow("empty value") << text("[a]\nregion =\n")
                                 << Sections{{text("a"), {{text("region"), QString()}}}};
    // "[b" and "b]" are neither headers nor settings, so no section b appears.
    QTest::newRow("lines without = skipped")
        << text("[a]\nnot a setting\nregion = x\n[b\nb]\n")
        << Sections{{text("a"), {{text("region"), text("x")}}}};
    QTest::newRow("key before the first section ignored")
        << text("region = nowhere\n[a]\nregion = here\n")
        << Sections{{text("a"), {{text("region"), text("here")}}}};
    // Any leading space, tab or no-break space makes a line a sub-setting, which is dropped; s3
    // keeps its empty value.
    QTest::newRow("indented lines are sub-settings")
        << text("[a]\ns3 =\n  max_concurrent_requests = 20\n\tregion = tab\n\u00A0region = nbsp\n")
        << Sections{{text("a"), {{text("s3"), QString()}}}};
    QTest::newRow("indented header still starts a section")
        << text("  [profile x]\nregion = y\n")
        << Sections{{text("profile x"), {{text("region"), text("y")}}}};
    // The second [a] adds to the first: region takes its last value "three" but keeps its first
    // place ahead of output, and b stays after a.
    QTest::newRow("repeated section merges, later value wins")
        << text("[a]\nregion = one\noutput = json\n[b]\n[a]\nregion = two\nregion = three\n")
        << Sections{{text("a"), {{text("region"), text("three")}, {text("output"), text("json")}}},
                    {text("b"), {}}};
    QTest::newRow("CRLF line ends")
        << text("[default]\r\nregion = us-east-2\r\nsso_session = corp\r\n")
        << Sections{{text("default"),
                     {{text("region"), text("us-east-2")}, {text("sso_session"), text("corp")}}}};
    // Lone CR, U+2028, U+0085, U+2029, form feed and vertical tab all end a line.
    QTest::newRow("lone CR and Unicode line breaks")
        << text("[a]\rregion = x\u2028[b]\u0085output = y\u2029[c]\fk = v\vl = w")
        << Sections{{text("a"), {{text("region"), text("x")}}},
                    {text("b"), {{text("output"), text("y")}}},
                    {text("c"), {{text("k"), text("v")}, {text("l"), text("w")}}}};
    // "[ ]" trims to the same empty name as "[]", so both form one section.
    QTest::newRow("empty brackets")
        << text("[]\nk = v\n[ ]\n") << Sections{{QString(), {{text("k"), text("v")}}}};
}

void TestAWSProfiles::parseINI() {
    QFETCH(QString, text);
    QFETCH(Sections, expected);

    QCOMPARE(AWSProfiles::parseINI(text), expected);
}

void TestAWSProfiles::sectionNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << QString() << QStringList();
    // Repeats are kept, a header after # is a comment, "x=[y]" is a setting, and the tab-indented
    // "[ dev ]" still counts, trimmed to "dev".
    QTest::newRow("file order, repeats kept, keys ignored")
        << text("[ci]\naws_access_key_id = AKIA\n[default]\r\n\t[ dev ]\n[ci]\n# [hidden]\nx=[y]\n")
        << QStringList{text("ci"), text("default"), text("dev"), text("ci")};
    // Names come back raw, "profile " prefix included.
    QTest::newRow("no prefix handling")
        << text("[profile prod]") << QStringList{text("profile prod")};
}

void TestAWSProfiles::sectionNames() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);

    QCOMPARE(AWSProfiles::sectionNames(text), expected);
}

void TestAWSProfiles::merge_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("credentials");
    QTest::addColumn<QList<AWSProfile>>("expected");

    QTest::newRow("no files") << QString() << QString() << QList<AWSProfile>{};
    // [profile dev] and credentials' [dev] become one profile. Credentials give only names, so the
    // region in [ci] is ignored; sorting puts ci before dev.
    QTest::newRow("config profile and credentials-only profile")
        << text("[profile dev]\nregion = eu-west-1\nsso_session = corp\n")
        << text("[dev]\naws_access_key_id = AKIA\n[ci]\nregion = ignored\n")
        << QList{profile("ci"), profile("dev", text("eu-west-1"), LoginKind::sso)};
    // default sorts first whatever its neighbours; a login_session key makes it a console profile.
    QTest::newRow("default in both files: the config wins")
        << text("[default]\nregion = us-east-1\nlogin_session = arn:aws:iam::1:user/me\n")
        << text("[default]\n[alpha]\n")
        << QList{profile("default", text("us-east-1"), LoginKind::console), profile("alpha")};
    // Config sections count only as default or with the "profile " prefix; "profiles x" and
    // "sso-session corp" do not qualify.
    QTest::newRow("section without the profile prefix ignored")
        << text("[staging]\nregion = eu-central-1\n[sso-session corp]\nsso_start_url = x\n"
                "[services s]\n[profiles x]\n")
        << QString() << QList<AWSProfile>{};
    // The name comes from credentials alone; the unprefixed config section's region is not used.
    QTest::newRow("unprefixed section named in credentials")
        << text("[staging]\nregion = eu-central-1\n") << text("[staging]\n")
        << QList{profile("staging")};
    QTest::newRow("profile name trimmed")
        << text("[profile  spaced ]\n") << QString() << QList{profile("spaced")};
    QTest::newRow("region without blanks") << text("[profile a]\nregion=us-west-2\n") << QString()
                                           << QList{profile("a", text("us-west-2"))};
    QTest::newRow("comment after a value is part of it")
        << text("[profile a]\nregion = us-east-1 # main\n") << QString()
        << QList{profile("a", text("us-east-1 # main"))};
    QTest::newRow("indented region ignored")
        << text("[profile a]\n  region = us-east-1\n") << QString() << QList{profile("a")};
    QTest::newRow("key before the first header ignored")
        << text("region = us-east-1\n[profile a]\n") << QString() << QList{profile("a")};
    // A present but empty region is the empty string, not none.
    QTest::newRow("empty region is still a region")
        << text("[profile a]\nregion =\n") << QString() << QList{profile("a", QString())};
    // Kinds come from which keys exist, whatever their values: sso_start_url or sso_session gives
    // sso, even alongside login_session; login_session alone gives console; a key named sso does
    // not count.
    QTest::newRow("login kinds by key presence, not value")
        << text("[profile both]\nlogin_session = x\nsso_start_url = y\n"
                "[profile console]\nlogin_session =\n"
                "[profile legacy]\nsso_start_url = https://x\n"
                "[profile keys]\naws_access_key_id = AKIA\nsso = no\n"
                "[profile session]\nsso_session =\n")
        << QString()
        << QList{profile("both", std::nullopt, LoginKind::sso),
                 profile("console", std::nullopt, LoginKind::console), profile("keys"),
                 profile("legacy", std::nullopt, LoginKind::sso),
                 profile("session", std::nullopt, LoginKind::sso)};
    // Credentials names are not stripped of "profile ", and repeats collapse to one profile.
    QTest::newRow("credential names used as they are")
        << QString() << text("[profile x]\n[ci]\n[ci]\n")
        << QList{profile("ci"), profile("profile x")};
    // Both sections name default; the region of [profile default] is the one used.
    QTest::newRow("[profile default] wins over [default]")
        << text("[default]\nregion = bare\n[profile default]\nregion = explicit\n") << QString()
        << QList{profile("default", text("explicit"))};
    // All three headers trim to dev, yet the single-space spelling wins although it is neither
    // first nor last.
    QTest::newRow("canonical header wins over another spelling")
        << text("[profile  dev]\nregion = spaced\n[profile dev]\nregion = plain\n"
                "[profile \tdev]\nregion = tab\n")
        << QString() << QList{profile("dev", text("plain"))};
    QTest::newRow("CRLF config")
        << text("[profile dev]\r\nregion = eu-west-1\r\nsso_session = corp\r\n\r\n[default]\r\n"
                "region = us-east-1\r\n")
        << text("[ci]\r\n")
        << QList{profile("default", text("us-east-1")), profile("ci"),
                 profile("dev", text("eu-west-1"), LoginKind::sso)};
}

// The locale is fixed because merge sorts its result.
void TestAWSProfiles::merge() {
    QFETCH(QString, config);
    QFETCH(QString, credentials);
    QFETCH(QList<AWSProfile>, expected);

    const LocaleGuard locale("en_US");
    QCOMPARE(
        AWSProfiles::merge(AWSProfiles::parseINI(config), AWSProfiles::sectionNames(credentials)),
        expected);
}

void TestAWSProfiles::sortOrder_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    const auto list = [](std::initializer_list<const char*> names) {
        QStringList result;
        for (const char* name : names)
            result.push_back(QString::fromUtf8(name));
        return result;
    };
    // Digit runs compare by value, so Dev2 precedes dev10, and case is ignored.
    QTest::newRow("default first, numbers by value, case ignored")
        << QByteArray("en_US") << list({"dev10", "Dev2", "default"})
        << list({"default", "Dev2", "dev10"});
    // Only the exact lower-case name is pinned first; "Default" sorts among ordinary names.
    QTest::newRow("only the exact name default is first")
        << QByteArray("en_US") << list({"Default", "alpha", "default", "defaults"})
        << list({"default", "alpha", "Default", "defaults"});
    QTest::newRow("digit runs inside names")
        << QByteArray("en_US") << list({"x-10-b", "x-2-b", "x-2-a", "x-1"})
        << list({"x-1", "x-2-a", "x-2-b", "x-10-b"});
    // Names equal but for case are ordered upper case first: DEV, Dev, dev.
    QTest::newRow("names equal but for case keep a fixed order")
        << QByteArray("en_US") << list({"dev", "DEV", "b", "Dev"})
        << list({"b", "DEV", "Dev", "dev"});
    // Unaccented sorts before accented, and among case-only ties upper case comes first.
    QTest::newRow("accents count") << QByteArray("en_US") << list({"resume", "résumé", "Resume"})
                                   << list({"Resume", "resume", "résumé"});
    QTest::newRow("English places ö with o")
        << QByteArray("en_US") << list({"zeta", "ödev", "prod"}) << list({"ödev", "prod", "zeta"});
    QTest::newRow("Swedish places ö after z")
        << QByteArray("sv_SE") << list({"zeta", "ödev", "prod"}) << list({"prod", "zeta", "ödev"});
    // Even in en_US_POSIX, case is ignored and digit runs compare by value: Beta2 precedes beta10.
    QTest::newRow("C locale still ignores case")
        << QByteArray("en_US_POSIX") << list({"beta", "Alpha", "gamma", "Beta2", "beta10"})
        << list({"Alpha", "beta", "Beta2", "beta10", "gamma"});
}

void TestAWSProfiles::sortOrder() {
    QFETCH(QByteArray, locale);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);

    const LocaleGuard guard(locale.constData());
    QStringList sorted;
    // With no config sections, the names act as credentials names, so merge simply returns them as
    // profiles in sorted order.
    for (const AWSProfile& profile : AWSProfiles::merge({}, names))
        sorted.push_back(profile.name);
    QCOMPARE(sorted, expected);
}

void TestAWSProfiles::load_data() {
    // A null array means the file does not exist.
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("credentials");
    QTest::addColumn<QList<AWSProfile>>("expected");

    QTest::newRow("both files")
        << QByteArray("[profile dev]\r\nregion = eu-west-1\r\nsso_session = corp\r\n")
        << QByteArray("[dev]\naws_secret_access_key = s\n[ci]\n")
        << QList{profile("ci"), profile("dev", text("eu-west-1"), LoginKind::sso)};
    // Both files missing give no profiles.
    QTest::newRow("missing config, no credentials")
        << QByteArray() << QByteArray() << QList<AWSProfile>{};
    QTest::newRow("missing credentials")
        << QByteArray("[default]\nregion = us-east-1\n") << QByteArray()
        << QList{profile("default", text("us-east-1"))};
    // A lone \xe9 byte invalidates the whole config, which is then read as empty rather than
    // partly parsed, so dev disappears.
    QTest::newRow("config not valid UTF-8 counts as empty")
        << QByteArray("[profile dev]\nregion = caf\xe9\n") << QByteArray("[ci]\n")
        << QList{profile("ci")};
    QTest::newRow("credentials not valid UTF-8 count as empty")
        << QByteArray("[profile dev]\n") << QByteArray("[ci]\n\xff\xfe\n") << QList{profile("dev")};
    // The byte-order mark is skipped, so the first header is still read; QByteArray("") is empty
    // but not null, so an empty credentials file is written.
    QTest::newRow("UTF-8 names and a byte-order mark")
        << QByteArray("\xef\xbb\xbf[profile caf\xc3\xa9]\nregion = \xc3\xa9u\n") << QByteArray("")
        << QList{profile("caf\xc3\xa9", text("\xc3\xa9u"))};
}

void TestAWSProfiles::load() {
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, credentials);
    QFETCH(QList<AWSProfile>, expected);

    const EnvironmentGuard configVariable("AWS_CONFIG_FILE");
    const EnvironmentGuard credentialsVariable("AWS_SHARED_CREDENTIALS_FILE");
    const LocaleGuard locale("en_US");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString configPath = dir.filePath(QStringLiteral("config"));
    const QString credentialsPath = dir.filePath(QStringLiteral("credentials"));
    // isNull, not isEmpty: an empty, non-null array still creates the file.
    if (!config.isNull())
        writeFile(configPath, config);
    if (!credentials.isNull())
        writeFile(credentialsPath, credentials);
    // Both variables point into the directory even when a file was not written.
    qputenv("AWS_CONFIG_FILE", QFile::encodeName(configPath));
    qputenv("AWS_SHARED_CREDENTIALS_FILE", QFile::encodeName(credentialsPath));

    QCOMPARE(AWSProfiles::load(), expected);
    // Missing files are normal and need no note; only files that exist but say nothing do.
    const AWSProfiles::Loaded loaded = AWSProfiles::loadNoting();
    QCOMPARE(loaded.profiles, expected);
    // Notes are expected only for rows whose tag contains "not valid"; the null-tag guard keeps
    // the check usable without a data row.
    QCOMPARE(loaded.notes.isEmpty(),
             !QTest::currentDataTag() ||
                 !QByteArray(QTest::currentDataTag()).contains("not valid"));
}

// Whatever sits where the config file should be, loading ends at once with the credentials'
// profiles and a note that names the file and the problem.
void TestAWSProfiles::hostileConfigGivesANote_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("binary") << u"binary"_s << u"not UTF-8 text"_s;
    // 5 MiB of comment lines is over the 4 MB limit.
    QTest::newRow("huge") << u"huge"_s << u"the file is larger than 4 MB"_s;
    // ELOOP and EACCES texts come from strerror, so the expected reason matches the system's
    // wording.
    QTest::newRow("symbolic links in a loop")
        << u"loop"_s << QString::fromLocal8Bit(std::strerror(ELOOP));
    // Nothing ever writes to the FIFO, so reading it would block; the expected note shows the file
    // type is checked first.
    QTest::newRow("FIFO nobody writes to") << u"fifo"_s << u"not a regular file"_s;
    QTest::newRow("folder") << u"folder"_s << u"not a regular file"_s;
    // /dev/zero never ends, so reading it would not finish either.
    QTest::newRow("endless device") << u"device"_s << u"not a regular file"_s;
    QTest::newRow("no read permission")
        << u"unreadable"_s << QString::fromLocal8Bit(std::strerror(EACCES));
}

void TestAWSProfiles::hostileConfigGivesANote() {
    QFETCH(const QString, kind);
    QFETCH(const QString, reason);
    // Root ignores a file mode of 0, so this case cannot fail for it.
    if (kind == u"unreadable" && ::geteuid() == 0)
        QSKIP("root reads files of any mode");

    const EnvironmentGuard configVariable("AWS_CONFIG_FILE");
    const EnvironmentGuard credentialsVariable("AWS_SHARED_CREDENTIALS_FILE");
    const LocaleGuard locale("en_US");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString configPath = dir.filePath(u"config"_s);
    const QByteArray native = QFile::encodeName(configPath);
    if (kind == u"binary") {
        // The explicit length of 19 keeps the bytes after the embedded \0.
        writeFile(configPath, QByteArray("[profile dev]\n\x00\xff\xfe\x80\n", 19));
    } else if (kind == u"huge") {
        writeFile(configPath, "[profile dev]\n" + QByteArray(5 * 1024 * 1024, '#'));
    } else if (kind == u"loop") {
        // The first link points config at a not-yet-existing other; the second points other back
        // at config, closing the loop.
        QVERIFY(QFile::link(dir.filePath(u"other"_s), configPath));
        QVERIFY(QFile::link(configPath, dir.filePath(u"other"_s)));
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(configPath));
    } else if (kind == u"device") {
        // The note must name /dev/zero, so the path itself is replaced.
        configPath = u"/dev/zero"_s;
    } else if (kind == u"unreadable") {
        writeFile(configPath, "[profile dev]\n");
        QCOMPARE(::chmod(native.constData(), 0), 0);
    }
    const QString credentialsPath = dir.filePath(u"credentials"_s);
    writeFile(credentialsPath, "[ci]\n");
    qputenv("AWS_CONFIG_FILE", QFile::encodeName(configPath));
    qputenv("AWS_SHARED_CREDENTIALS_FILE", QFile::encodeName(credentialsPath));

    const AWSProfiles::Loaded loaded = AWSProfiles::loadNoting();
    QCOMPARE(loaded.profiles, QList{profile("ci")});
    // Exactly one note, naming the path and reason, while the credentials profile is still loaded.
    QCOMPARE(loaded.notes, QStringList{u"Can't read "_s + configPath + u": "_s + reason});
    // load returns the same profiles as loadNoting, without the notes.
    QCOMPARE(AWSProfiles::load(), loaded.profiles);
}

void TestAWSProfiles::fileLocations_data() {
    // Each variable's value, or null for unset; the files are written where they are expected.
    QTest::addColumn<QByteArray>("configVariable");
    QTest::addColumn<QByteArray>("credentialsVariable");
    QTest::addColumn<QString>("configPath");
    QTest::addColumn<QString>("credentialsPath");

    // With both variables unset, the files are found under HOME/.aws.
    QTest::newRow("home directory") << QByteArray() << QByteArray() << QStringLiteral(".aws/config")
                                    << QStringLiteral(".aws/credentials");
    // #, ? and % are ordinary file-name characters here and must come back in the URLs as the same
    // files.
    QTest::newRow("variables with awkward characters")
        << QByteArray("elsewhere/my #1 config?") << QByteArray("elsewhere/100% creds")
        << QStringLiteral("elsewhere/my #1 config?") << QStringLiteral("elsewhere/100% creds");
    QTest::newRow("only one variable set")
        << QByteArray() << QByteArray("keys") << QStringLiteral(".aws/config")
        << QStringLiteral("keys");
}

void TestAWSProfiles::fileLocations() {
    QFETCH(QByteArray, configVariable);
    QFETCH(QByteArray, credentialsVariable);
    QFETCH(QString, configPath);
    QFETCH(QString, credentialsPath);

    const EnvironmentGuard home("HOME");
    const EnvironmentGuard configGuard("AWS_CONFIG_FILE");
    const EnvironmentGuard credentialsGuard("AWS_SHARED_CREDENTIALS_FILE");
    const LocaleGuard locale("en_US");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // HOME points at the temporary directory so the default .aws paths fall inside it.
    qputenv("HOME", QFile::encodeName(dir.path()));
    // Variables hold absolute paths here, inside the temporary directory.
    const auto set = [&](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(dir.filePath(QString::fromUtf8(value))));
    };
    set("AWS_CONFIG_FILE", configVariable);
    set("AWS_SHARED_CREDENTIALS_FILE", credentialsVariable);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral(".aws")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    writeFile(dir.filePath(configPath), "[profile from-config]\n");
    writeFile(dir.filePath(credentialsPath), "[from-credentials]\n");

    // Compared with QUrl::fromLocalFile, so any encoding of awkward characters must match it.
    QCOMPARE(AWSProfiles::configURL(), QUrl::fromLocalFile(dir.filePath(configPath)));
    QCOMPARE(AWSProfiles::credentialsURL(), QUrl::fromLocalFile(dir.filePath(credentialsPath)));
    // Both files are read, and sorting puts from-config before from-credentials.
    QCOMPARE(AWSProfiles::load(), (QList{profile("from-config"), profile("from-credentials")}));
}

void TestAWSProfiles::equalityAndHash() {
    const AWSProfile base = profile("dev", text("eu-west-1"), LoginKind::sso);
    // Each variant differs from base in one field only: name, region, missing region or kind.
    const QList<AWSProfile> variants = {
        profile("prod", text("eu-west-1"), LoginKind::sso),
        profile("dev", text("eu-west-2"), LoginKind::sso),
        profile("dev", std::nullopt, LoginKind::sso),
        profile("dev", text("eu-west-1"), LoginKind::console),
    };
    QSet<AWSProfile> set{base, profile("dev", text("eu-west-1"), LoginKind::sso)};
    // Two equal values collapse to one entry, so the hash agrees with equality.
    QCOMPARE(set.size(), 1);
    // None and an empty region are different values.
    QVERIFY(profile("dev", QString()) != profile("dev"));
    for (const AWSProfile& variant : variants) {
        QVERIFY(variant != base);
        set.insert(variant);
    }
    // Every variant hashes or compares as distinct, adding one entry each.
    QCOMPARE(set.size(), 1 + variants.size());
}

// Builds main without creating a QCoreApplication.
QTEST_APPLESS_MAIN(TestAWSProfiles)
#include "tst_awsprofiles.moc"
