/*
 * Tests profile-name proposal and validation, and the editing of AWS config bytes. SSO profile
 * sections are appended after the existing text without moving a byte of it, and files or values
 * that cannot be written are refused. Only sections the editor added, and that are still
 * unchanged, can be removed. Each fixture config feeds both the append and the remove tests.
 * `AWSProfiles::parseINI` and `merge` act as an independent reader to check that the result means
 * what was written.
 */
#include "core/AWSProfiles.h"
#include "core/ConfigEdit.h"
#include "core/ProfileNames.h"

#include <QObject>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

using ConfigEdit::SsoProfile;

namespace {

// Config files as people have them.
QList<std::pair<const char*, QByteArray>> fixtures() {
    // Covers an empty file, comments, nested settings, CRLF, a missing final break, the legacy
    // form and trailing blank lines. Each first element becomes a data-row tag.
    return {
        {"empty", ""_ba},
        {"session form with comments", "# my work accounts\n"
                                       "[default]\n"
                                       "region = eu-west-1\n"
                                       "output = json\n"
                                       "\n"
                                       "; the portal\n"
                                       "[sso-session corp]\n"
                                       "sso_start_url = https://corp.awsapps.com/start\n"
                                       "sso_region = eu-west-1\n"
                                       "sso_registration_scopes = sso:account:access\n"
                                       "\n"
                                       "[profile dev]\n"
                                       "sso_session = corp\n"
                                       "sso_account_id = 111122223333\n"
                                       "sso_role_name = Admin\n"
                                       "s3 =\n"
                                       "  max_concurrent_requests = 20\n"
                                       "unknown_key = kept # as is\n"_ba},
        {"CRLF endings",
         "[default]\r\nregion = us-east-1\r\n\r\n[sso-session corp]\r\n"
         "sso_start_url = https://corp.awsapps.com/start\r\nsso_region = us-east-1\r\n"_ba},
        {"no final line break", "[profile dev]\nregion = us-east-1\nsso_session = corp"_ba},
        {"legacy form", "[profile old]\n"
                        "sso_start_url = https://old.awsapps.com/start\n"
                        "sso_region = us-west-2\n"
                        "sso_account_id = 444455556666\n"
                        "sso_role_name = ReadOnly\n"_ba},
        {"blank lines at the end", "[default]\nregion = us-east-1\n\n\n"_ba},
        {"CRLF without final break", "[default]\r\nregion = us-east-1"_ba},
    };
}

QList<SsoProfile> sessionProfiles() {
    // Both share one session and account. The second leaves region empty, so `appendsOnlyNewText`
    // checks that no `region` key is written for it rather than an empty one.
    return {
        {u"acme-prod-admin"_s, u"corp"_s, {}, {}, u"123456789012"_s, u"Admin"_s, u"eu-west-1"_s},
        {u"acme-prod-readonly"_s, u"corp"_s, {}, {}, u"123456789012"_s, u"ReadOnly"_s, {}}};
}

QList<SsoProfile> legacyProfiles() {
    // Legacy form carries start URL and SSO region in the profile itself, with no session. Its
    // name differs from the fixture's `old` profile, so adding it never repeats a section.
    return {{u"old-dev-readonly"_s,
             {},
             u"https://old.awsapps.com/start"_s,
             u"us-west-2"_s,
             u"444455556666"_s,
             u"ReadOnly"_s,
             u"us-west-2"_s}};
}

} // namespace

class TestConfigEdit final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void proposesSafeNames_data();
    void proposesSafeNames();
    void validatesTypedNames_data();
    void validatesTypedNames();
    void appendsOnlyNewText_data();
    void appendsOnlyNewText();
    void refusesInvalidFiles_data();
    void refusesInvalidFiles();
    void refusesUnwritableValues();
    void removesOnlyItsOwnUnchangedSections_data();
    void removesOnlyItsOwnUnchangedSections();
    void leavesEditedSectionsAlone_data();
    void leavesEditedSectionsAlone();
    void manyProfiles();
};

void TestConfigEdit::proposesSafeNames_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");

    // Lower-cased account, then a hyphen, then the lower-cased role.
    QTest::newRow("plain") << u"Acme Prod"_s << u"AdministratorAccess"_s << QStringList()
                           << u"acme-prod-administratoraccess"_s;
    // Blanks at the ends are dropped, and each run of other characters collapses to a single
    // hyphen with none left at either end.
    QTest::newRow("runs of odd characters become one hyphen")
        << u"  Acme / Prod (EU)  "_s << u"Read Only"_s << QStringList()
        << u"acme-prod-eu-read-only"_s;
    QTest::newRow("accents dropped")
        << u"Café Zürich"_s << u"Dev"_s << QStringList() << u"cafe-zurich-dev"_s;
    // Brackets, line breaks and `=` are all turned into hyphens, so a proposed name cannot close a
    // header, start a new one or look like a setting.
    QTest::newRow("brackets, newline and equals can't reach the file")
        << u"a]\n[profile x] = y"_s << u"R"_s << QStringList() << u"a-profile-x-y-r"_s;
    // When the account yields no usable characters, the account id passed in by the test replaces
    // it.
    QTest::newRow("nothing left of the name: the id")
        << u"日本"_s << u"Admin"_s << QStringList() << u"123456789012-admin"_s;
    // Taken names are compared through `ProfileNames::key`, so "ACME-admin" blocks "acme-admin".
    // The first free suffix starts at 2.
    QTest::newRow("taken, any case")
        << u"Acme"_s << u"Admin"_s << QStringList{u"ACME-admin"_s} << u"acme-admin-2"_s;
    QTest::newRow("taken twice") << u"Acme"_s << u"Admin"_s
                                 << QStringList{u"acme-admin"_s, u"acme-admin-2"_s}
                                 << u"acme-admin-3"_s;
    QTest::newRow("dots and underscores kept, not at the ends")
        << u"._team_a.b_."_s << u"x"_s << QStringList() << u"team_a.b-x"_s;
    // 80 a's plus "-r" is cut to 64 characters, leaving 64 a's, which is taken. The suffixed form
    // then cuts the base to 62 so that "-2" still fits within 64, and the role is lost entirely.
    QTest::newRow("cut to the limit, suffix kept")
        << QString(80, u'a') << u"r"_s << QStringList{QString(64, u'a')}
        << QString(62, u'a') + u"-2"_s;
}

void TestConfigEdit::proposesSafeNames() {
    QFETCH(QString, account);
    QFETCH(QString, role);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    // The taken set must hold keys, not names, since that is what `propose` compares against.
    QSet<QString> keys;
    for (const QString& name : taken)
        keys.insert(ProfileNames::key(name));
    const QString name = ProfileNames::propose(account, u"123456789012"_s, role, keys);
    QCOMPARE(name, expected);
    // Every proposal must also pass the check applied to names a person types.
    QVERIFY(ProfileNames::isValid(name));
}

void TestConfigEdit::validatesTypedNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("simple") << u"dev"_s << true;
    // Typed names may keep upper case, `@` and `+`, though proposals come out lower-case.
    QTest::newRow("mixed case, @ and +") << u"Team+A@prod"_s << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank inside") << u"my dev"_s << false;
    QTest::newRow("bracket") << u"dev]"_s << false;
    QTest::newRow("starts with a hyphen") << u"-dev"_s << false;
    // 65 characters is one over the 64 that proposals are cut to.
    QTest::newRow("too long") << QString(65, u'a') << false;
    QTest::newRow("line break") << u"a\nb"_s << false;
}

void TestConfigEdit::validatesTypedNames() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(ProfileNames::isValid(name), valid);
}

void TestConfigEdit::appendsOnlyNewText_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QList<SsoProfile>>("profiles");
    for (const auto& [name, config] : fixtures()) {
        // Seven fixtures times two forms gives fourteen rows.
        QTest::addRow("%s, session form", name) << config << sessionProfiles();
        QTest::addRow("%s, legacy form", name) << config << legacyProfiles();
    }
}

void TestConfigEdit::appendsOnlyNewText() {
    QFETCH(QByteArray, config);
    QFETCH(QList<SsoProfile>, profiles);
    // Precondition: every fixture is itself an acceptable file.
    QVERIFY(!ConfigEdit::problem(config));

    const QByteArray result = ConfigEdit::add(config, profiles);
    // Every byte of the file stays where it was; only the addition follows.
    QVERIFY(result.startsWith(config));
    // `addition` must compute exactly the appended text, so `add` equals the config followed by
    // `addition`.
    QCOMPARE(result.sliced(config.size()), ConfigEdit::addition(config, profiles));
    // On failure the problem message is printed with the check.
    QVERIFY2(!ConfigEdit::problem(result),
             qPrintable(ConfigEdit::problem(result).value_or(QString())));
    // Line breaks as the file has them: no bare LF in a CRLF file.
    if (config.contains("\r\n"))
        QCOMPARE(result.count("\n"), result.count("\r\n"));
    else
        QVERIFY(!result.contains('\r'));

    // The project's own reader sees the old sections unchanged and each new one as written.
    const auto before = AWSProfiles::parseINI(QString::fromUtf8(config));
    const auto after = AWSProfiles::parseINI(QString::fromUtf8(result));
    for (auto section = before.cbegin(); section != before.cend(); ++section)
        QCOMPARE(after.value(section.key()), *section);
    // Each profile adds exactly one section, so a clash with an existing header would fail here.
    QCOMPARE(after.size(), before.size() + profiles.size());
    for (const SsoProfile& profile : profiles) {
        const auto keys = after.value(u"profile "_s + profile.name);
        QCOMPARE(keys.value(u"sso_account_id"_s), profile.accountId);
        QCOMPARE(keys.value(u"sso_role_name"_s), profile.roleName);
        QCOMPARE(keys.value(u"sso_session"_s), profile.session);
        QCOMPARE(keys.value(u"sso_start_url"_s), profile.startURL);
        QCOMPARE(keys.value(u"sso_region"_s), profile.ssoRegion);
        QCOMPARE(keys.contains(u"region"_s), !profile.region.isEmpty());
        QCOMPARE(keys.value(u"region"_s), profile.region);
        // `merge` with an empty second argument must list every added profile as an SSO login.
        const auto merged = AWSProfiles::merge(after, {});
        const auto found = std::ranges::find(merged, profile.name, &AWSProfile::name);
        QVERIFY(found != merged.end());
        QCOMPARE(found->loginKind, LoginKind::sso);
    }
    // Sections in the input that were already added by the editor are counted too, so the totals
    // must differ by exactly the new profiles.
    QCOMPARE(ConfigEdit::addedProfiles(result).size(),
             ConfigEdit::addedProfiles(config).size() + profiles.size());
}

void TestConfigEdit::refusesInvalidFiles_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("reason");
    // The reason is matched as a substring of the problem text, and line numbers in it count from
    // 1.
    QTest::newRow("setting before a section") << "region = x\n[default]\n"_ba << u"Line 1"_s;
    QTest::newRow("header without bracket") << "[default]\n[profile dev\n"_ba << u"Line 2"_s;
    QTest::newRow("line without =") << "[default]\nregion\n"_ba << u"Line 2"_s;
    QTest::newRow("repeated section") << "[default]\n[default]\n"_ba << u"repeats the section"_s;
    // Setting names are compared without regard to case, so `x` and `X` repeat.
    QTest::newRow("repeated setting") << "[a]\nx=1\nX = 2\n"_ba << u"repeats the setting"_s;
    QTest::newRow("not UTF-8") << "[default]\nregion = \xff\n"_ba << u"UTF-8"_s;
    // A multi-byte sequence cut short by the end of the file also counts as invalid UTF-8.
    QTest::newRow("UTF-8 cut off at the end") << "[default]\n# caf\xc3"_ba << u"UTF-8"_s;
    QTest::newRow("vertical tab") << "[default]\n# a\vregion = x\n"_ba << u"vertical tab"_s;
    QTest::newRow("Unicode line separator")
        << "[default]\n# a\u2028region = x\n"_ba << u"line separator"_s;
    // The explicit length of 11 keeps the NUL byte, which a plain C string would end at.
    QTest::newRow("NUL byte") << QByteArray("[default]\n\0", 11) << u"NUL"_s;
    QTest::newRow("lone carriage return") << "[default]\rregion = x\n"_ba << u"carriage"_s;
    // A carriage return is accepted only when a line feed follows it.
    QTest::newRow("carriage return at the end") << "[default]\r\n \r"_ba << u"carriage"_s;
    // One byte over the 4 MiB limit.
    QTest::newRow("too large") << QByteArray(4 * 1024 * 1024 + 1, '#') << u"4 MB"_s;
}

void TestConfigEdit::refusesInvalidFiles() {
    QFETCH(QByteArray, config);
    QFETCH(QString, reason);
    const auto problem = ConfigEdit::problem(config);
    QVERIFY(problem);
    QVERIFY2(problem->contains(reason), qPrintable(*problem));
}

void TestConfigEdit::refusesUnwritableValues() {
    SsoProfile profile = sessionProfiles().first();
    QVERIFY(ConfigEdit::isWritable(profile));
    // A line break that could open a new section, a leading blank a reader might trim, an empty
    // value, and a Unicode line separator each make the role unwritable.
    for (const QString& role : {u"Admin\n[profile x]"_s, u" Admin"_s, QString(), u"A\u2028B"_s}) {
        SsoProfile odd = profile;
        odd.roleName = role;
        QVERIFY2(!ConfigEdit::isWritable(odd), qPrintable(role));
    }
    SsoProfile badName = profile;
    // The profile name is checked as well as the values.
    badName.name = u"x] y"_s;
    QVERIFY(!ConfigEdit::isWritable(badName));
}

void TestConfigEdit::removesOnlyItsOwnUnchangedSections_data() {
    QTest::addColumn<QByteArray>("config");
    for (const auto& [name, config] : fixtures())
        QTest::newRow(name) << config;
}

void TestConfigEdit::removesOnlyItsOwnUnchangedSections() {
    QFETCH(QByteArray, config);
    const QList<SsoProfile> profiles = sessionProfiles() + legacyProfiles();
    // Session and legacy forms go in one call, and `addedProfiles` lists them in the order given.
    const QByteArray added = ConfigEdit::add(config, profiles);
    QCOMPARE(ConfigEdit::addedProfiles(added),
             (QStringList{u"acme-prod-admin"_s, u"acme-prod-readonly"_s, u"old-dev-readonly"_s}));

    // Taking out the middle one leaves the others exactly as added.
    const auto withoutMiddle = ConfigEdit::remove(added, u"acme-prod-readonly"_s);
    QVERIFY(withoutMiddle);
    // Must be byte-identical to adding only the other two, so removal also takes out whatever text
    // was added around the section.
    QCOMPARE(*withoutMiddle, ConfigEdit::add(config, {profiles[0], profiles[2]}));

    // Taking out all gives back the file, with at most the line break it lacked.
    QByteArray rest = *withoutMiddle;
    for (const QString& name : {u"acme-prod-admin"_s, u"old-dev-readonly"_s}) {
        const auto next = ConfigEdit::remove(rest, name);
        QVERIFY(next);
        rest = *next;
    }
    const QByteArray eol = config.contains("\r\n") ? "\r\n"_ba : "\n"_ba;
    // `add` may have supplied the missing final line break, in the file's own style, and removal
    // leaves it in place. An empty config accepts either an empty result or a single "\n".
    QVERIFY(rest == config || (!config.endsWith('\n') && rest == config + eol));
    // Once no added section by that name remains, removal returns nothing.
    QVERIFY(!ConfigEdit::remove(rest, u"acme-prod-admin"_s));
    // A section the editor did not add is never removed, even when a fixture has one by that name.
    QVERIFY(!ConfigEdit::remove(config, u"dev"_s));
}

void TestConfigEdit::leavesEditedSectionsAlone_data() {
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    // Each row replaces a fragment that occurs only in the added section, since the base config's
    // region is us-east-1.
    QTest::newRow("a setting added") << "region = eu-west-1\n"_ba
                                     << "region = eu-west-1\noutput = text\n"_ba;
    QTest::newRow("a value changed") << "sso_role_name = Admin\n"_ba
                                     << "sso_role_name = PowerUser\n"_ba;
    QTest::newRow("a nested setting added") << "region = eu-west-1\n"_ba
                                            << "region = eu-west-1\n  nested = 1\n"_ba;
    QTest::newRow("blanks added") << "region = eu-west-1\n"_ba
                                  << "region =  eu-west-1\n"_ba;
    // The marker comment line itself is part of what must stay unchanged.
    QTest::newRow("marker edited") << "# Added by Skylet "_ba
                                   << "# Added by me "_ba;
    // A later section with the same header also withdraws ownership.
    QTest::newRow("the section repeated later")
        << "region = eu-west-1\n"_ba
        << "region = eu-west-1\n\n[profile acme-prod-admin]\noutput = json\n"_ba;
}

void TestConfigEdit::leavesEditedSectionsAlone() {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QByteArray config = "[default]\nregion = us-east-1\n"_ba;
    QByteArray added = ConfigEdit::add(config, {sessionProfiles().first()});
    QVERIFY(added.contains(from));
    // `replace` changes every occurrence, and each fragment occurs only in the added section.
    added.replace(from, to);
    // Any edit makes the section no longer count as added, and removal then refuses it.
    QVERIFY(!ConfigEdit::addedProfiles(added).contains(u"acme-prod-admin"_s));
    QVERIFY(!ConfigEdit::remove(added, u"acme-prod-admin"_s));
}

// Two thousand pairs at once: each section appears once, and all can be taken out again.
void TestConfigEdit::manyProfiles() {
    QList<SsoProfile> profiles;
    QSet<QString> taken;
    for (int i = 0; i < 2000; ++i) {
        // `i / 3` gives accounts 0 to 666 with three profiles each. All three propose the same
        // base name, so the taken set gives them no suffix, "-2" and "-3".
        const QString name =
            ProfileNames::propose(u"Account %1"_s.arg(i / 3), u"x"_s, u"Role"_s, taken);
        taken.insert(ProfileNames::key(name));
        profiles.append({name,
                         u"corp"_s,
                         {},
                         {},
                         u"%1"_s.arg(100000000000 + i / 3),
                         u"Role%1"_s.arg(i % 3),
                         u"eu-west-1"_s});
    }
    const QByteArray config = "[default]\nregion = us-east-1\n"_ba;
    const QByteArray result = ConfigEdit::add(config, profiles);
    QVERIFY(!ConfigEdit::problem(result));
    // The `default` section plus the 2000 added ones; any repeated or lost section would change
    // the count.
    QCOMPARE(AWSProfiles::merge(AWSProfiles::parseINI(QString::fromUtf8(result)), {}).size(), 2001);
    // Every added section must still be recognised as the editor's own.
    QCOMPARE(ConfigEdit::addedProfiles(result).size(), 2000);
}

QTEST_GUILESS_MAIN(TestConfigEdit)
#include "tst_configedit.moc"
