/*
 * Tests HeaderView, the identity block, profile menu and spend line, against an AppState whose aws
 * calls get answers queued on the harness in advance. Each test queues answers for the identity
 * check and, where needed, the cost query, makes a state, shows the header at panel width through
 * Shown, calls bootstrap or signIn, and then waits with QTRY for texts to appear, since every
 * answer arrives asynchronously. The spend tests pin the state's clock to a mid-month instant
 * through stateAtMidJanuary, so "this month" and "last month" never depend on the day the suite
 * runs; ZoneGuard changes the local zone for one test. Lookup helpers find the profile button by
 * its menu and the spend button by its accessible name, and markOpacity reads the spend mark's
 * pixels. cleanup drains runs after each test.
 */
#include "models/AppState.h"
#include "platform/Typography.h"
#include "support/CostPages.h"
#include "support/FakeAws.h"
#include "support/ViewHarness.h"
#include "views/common/StatusDot.h"
#include "views/panel/HeaderView.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <unicode/locid.h>

#include <ctime>

using namespace Qt::StringLiterals;
using view::shows;

namespace {

// Three profiles, read in this order: dev has an sso_session, so it can offer Login and Find
// Accounts; keys has only a region, so it can offer neither. The regions are what the header shows
// for each selected profile.
const QByteArray profiles = "[default]\nregion = eu-west-1\n"
                            "[profile dev]\nregion = eu-central-1\nsso_session = corp\n"
                            "[profile keys]\nregion = us-west-2\n";

// The stderr text the identity check fails with, expected back in the header word for word.
const QString expired =
    QStringLiteral("Error when retrieving token from sso: Token has expired and refresh failed");

// The identity answer for arn; the header takes the account and the role or user name from it, as
// the tests below check.
QByteArray identity(const QString& arn) {
    return "{\"UserId\":\"AIDAEXAMPLE\",\"Account\":\"123456789012\",\"Arn\":\"" + arn.toUtf8() +
           "\"}";
}

// Shows a header for state in a panel-wide window; the header itself is inset in the panel.
struct Shown {
    explicit Shown(AppState& state) : header(state) {
        header.setFixedWidth(372);
        header.show();
    }
    HeaderView header;
};

// Returns the first tool button that has a menu, or nullptr; menuTexts and checkedProfiles
// dereference the result, so they need the header to have one.
QToolButton* profileButton(const QWidget& header) {
    for (auto* button : header.findChildren<QToolButton*>())
        if (button->menu())
            return button;
    return nullptr;
}

QStringList menuTexts(const QWidget& header) {
    QStringList texts;
    for (const QAction* action : profileButton(header)->menu()->actions())
        texts << action->text();
    return texts;
}

// The selected profile is marked by an icon on its action rather than by a check state, so any
// action with an icon counts as checked.
QStringList checkedProfiles(const QWidget& header) {
    QStringList checked;
    for (const QAction* action : profileButton(header)->menu()->actions())
        if (!action->icon().isNull())
            checked << action->text();
    return checked;
}

// Spend

// Mid-morning of 15 January 2026, UTC: this month is January, last month December.
const QDateTime midJanuary = test::utc(2026, 1, 15, 10);

// Same services as the harness, with only the clock replaced, so every cost figure is read as if
// at that one instant.
std::unique_ptr<AppState> stateAtMidJanuary(const ViewHarness& harness) {
    AppState::Services services = harness.services();
    services.now = [] { return midJanuary; };
    return std::make_unique<AppState>(std::move(services));
}

// The month query's answer: 13.10 this month with tax, 10.00 last month, and with earlier
// months a first spend in March 2025.
QByteArray monthReport(bool earlierMonths) {
    using test::line;
    // This month is 10.00 compute plus 3.10 tax, 13.10; last month is 8.00 plus 2.00, 10.00.
    QList<test::CostPeriod> months{{u"2025-12-01"_s,
                                    {line(u"Amazon Elastic Compute Cloud - Compute"_s, u"8.00"_s),
                                     line(u"Amazon Simple Storage Service"_s, u"2.00"_s)}},
                                   {u"2026-01-01"_s,
                                    {line(u"Amazon Elastic Compute Cloud - Compute"_s, u"10.00"_s),
                                     line(u"Tax"_s, u"3.10"_s)}}};
    // Prepending keeps the months in order. The first added month spends 0 and the next 100, so
    // the first spend falls in March and the all-time total is 0 + 100 + 10.00 + 13.10 = 123.10.
    if (earlierMonths) {
        months.prepend({u"2025-03-01"_s, {line(u"AWS Lambda"_s, u"100"_s)}});
        months.prepend({u"2025-02-01"_s, {line(u"AWS Lambda"_s, u"0"_s)}});
    }
    return test::costPage(months, {}, true);
}

// Signs in over the fake tool, answering the month query with out.
void signIn(const ViewHarness& harness, AppState& state, const QByteArray& out, int exitCode = 0,
            const QByteArray& err = {}, double delay = 0) {
    harness.aws.answer(u"sts-get-caller-identity"_s,
                       identity(u"arn:aws:iam::123456789012:user/ops"_s));
    harness.aws.answer(u"ce-get-cost-and-usage"_s, out, exitCode, err, delay);
    state.bootstrap();
    // Only the sign-in is waited for; the cost query may still be running when this returns, and
    // with a delay it surely is.
    QTRY_VERIFY_WITH_TIMEOUT(state.auth().is(AuthState::Kind::signedIn), 20000);
}

QAbstractButton* spendButton(const QWidget& header) {
    for (auto* button : header.findChildren<QAbstractButton*>())
        if (button->accessibleName() == u"Spend history")
            return button;
    return nullptr;
}

// How opaque the spend button's chart mark is drawn at its strongest: full for the primary
// style, fainter for the secondary one.
int markOpacity(const QAbstractButton& button) {
    // Returns the highest alpha, from 0 to 255, over every pixel of the first label with a pixmap,
    // or -1 when there is none. The strongest pixel stands for the mark's style, whatever its
    // antialiased edges do.
    for (const auto* label : button.findChildren<QLabel*>()) {
        if (label->pixmap().isNull())
            continue;
        const QImage image = label->pixmap().toImage();
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
        return strongest;
    }
    return -1;
}

// Sets the local time zone for one test and puts the previous one back.
class ZoneGuard {
public:
    // Whether TZ was set is kept apart from its value, so a variable that was unset is removed
    // again rather than restored as empty. tzset makes the C library read TZ again each time it
    // changes.
    explicit ZoneGuard(const QByteArray& zone)
        : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;
    ~ZoneGuard() {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

} // namespace

class TestHeaderView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    // Expected texts below, such as the checked time with AM or PM, are written in US English
    // forms.
    void initTestCase() { view::readAsUSEnglish(); }

    // Before bootstrap no check has been made, so the header can only say it is checking, with a
    // visible spinner and no Retry.
    void beforeAnyCheckItSaysItIsChecking() {
        ViewHarness harness;
        const auto state = harness.makeState();
        Shown shown(*state);
        QVERIFY(shows(&shown.header, QStringLiteral("Checking credentials…")));
        QVERIFY(shown.header.findChild<Spinner*>()->isVisible());
        QVERIFY(!shows(&shown.header, QStringLiteral("Retry")));
    }

    void identityBlockFollowsTheSignIn_data() {
        QTest::addColumn<bool>("toolFound");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<double>("delay");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");

        const QStringList failedTexts{QStringLiteral("Not signed in"), QStringLiteral("Retry")};
        // A 30 s delay keeps the check running while the texts are looked at, so no account may
        // show yet.
        QTest::newRow("check in flight")
            << true << QStringLiteral("dev") << QByteArray() << 0 << 30.0
            << QStringList{QStringLiteral("Checking credentials…")}
            << QStringList{QStringLiteral("Retry"), QStringLiteral("123456789012")};
        QTest::newRow("signed in")
            << true << QStringLiteral("dev")
            << identity(QStringLiteral("arn:aws:sts::123456789012:assumed-role/Admin/me")) << 0
            << 0.0 << QStringList{QStringLiteral("123456789012"), QStringLiteral("Admin")}
            << QStringList{QStringLiteral("Checking credentials…"), QStringLiteral("Retry"),
                           QStringLiteral("Not signed in")};
        // Exit code 255 with the expired message fails the check; dev has an sso_session, so Login
        // is offered, while keys in the next row has none and gets no Login.
        QTest::newRow("expired, profile can sign in")
            << true << QStringLiteral("dev") << QByteArray() << 255 << 0.0
            << failedTexts + QStringList{QStringLiteral("Login"), expired}
            << QStringList{QStringLiteral("Checking credentials…")};
        QTest::newRow("expired, plain keys")
            << true << QStringLiteral("keys") << QByteArray() << 255 << 0.0
            << failedTexts + QStringList{expired} << QStringList{QStringLiteral("Login")};
        // Without a tool no check can run, and the failure text says how to install one instead.
        QTest::newRow("no aws tool")
            << false << QStringLiteral("dev") << QByteArray() << 0 << 0.0
            << failedTexts + QStringList{QStringLiteral(
                                 "AWS CLI not found. Install it with `sudo apt install awscli`.")}
            << QStringList{QStringLiteral("Login")};
    }
    void identityBlockFollowsTheSignIn() {
        QFETCH(bool, toolFound);
        QFETCH(QString, selected);
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(double, delay);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);

        ViewHarness harness;
        harness.writeConfig(profiles);
        harness.settings->setValue(QStringLiteral("selectedProfile"), selected);
        // Each row gets the same stderr; the signed-in row exits 0, so its stderr plays no part.
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), out, exitCode,
                           "\n" + expired.toUtf8() + "\n", delay);
        const auto state =
            harness.makeState(toolFound ? std::optional(FakeAws::executable()) : std::nullopt);
        Shown view(*state);
        state->bootstrap();
        // The shown texts arrive asynchronously, so each is waited for; the hidden ones are
        // checked only after all shown texts appear.
        for (const QString& text : shown)
            QTRY_VERIFY2_WITH_TIMEOUT(shows(&view.header, text), qPrintable(text), 20000);
        for (const QString& text : hidden)
            QVERIFY2(!shows(&view.header, text), qPrintable(text));
        // A hidden spinner does not keep the app awake.
        for (const auto* spinner : view.header.findChildren<Spinner*>())
            QCOMPARE(spinner->isSpinning(), spinner->isVisible());
    }

    void failedStateMarksItself() {
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        const auto state = harness.makeState();
        Shown view(*state);
        state->bootstrap();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("Not signed in")), 20000);
        const auto* dot = view.header.findChild<StatusDot*>();
        QVERIFY(dot->isVisible());
        QCOMPARE(dot->status(), ResourceStatus::failed);
        QCOMPARE(dot->accessibleName(), QStringLiteral("Failed"));
    }

    // The long row repeats one sentence eight times and trims the trailing space. The last row has
    // 400 letters with no space, so it can only be cut inside a word.
    void failureMessageKeepsToThreeLines_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << QStringLiteral("The config profile (dev) could not be found")
                               << false;
        QTest::newRow("long") << QStringLiteral("An error occurred (ExpiredToken) when calling the "
                                                "GetCallerIdentity operation: ")
                                     .repeated(8)
                                     .trimmed()
                              << true;
        QTest::newRow("one long word")
            << QStringLiteral("Unable to reach https://portal.sso.eu-west-1.amazonaws.com/") +
                   QStringLiteral("x").repeated(400)
            << true;
    }
    void failureMessageKeepsToThreeLines() {
        QFETCH(QString, message);
        QFETCH(bool, cut);
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, message.toUtf8());
        const auto state = harness.makeState();
        Shown view(*state);
        state->bootstrap();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("Not signed in")), 20000);

        auto* label = view.header.findChild<ClampedLabel*>();
        QVERIFY(label->isVisible());
        QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Lines are counted by the newlines in the label's text, at most three, and exactly three
        // only when the message had to be cut.
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size() == 3, cut);
        QVERIFY(lines.size() <= 3);
        for (const QString& line : lines)
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width(),
                     qPrintable(line));

        // What is shown is the message itself, up to where it was cut.
        const auto squeezed = [](QString text) {
            // Dropping the ellipsis and all whitespace makes the comparison blind to where the
            // label broke its lines.
            return text.remove(QChar(0x2026)).remove(QRegularExpression(QStringLiteral("\\s")));
        };
        if (cut) {
            QVERIFY(label->text().endsWith(QChar(0x2026)));
            QVERIFY(squeezed(message).startsWith(squeezed(label->text())));
            // A cut message keeps its full text in the tooltip; one that fits needs no tooltip.
            QCOMPARE(label->toolTip(), message);
        } else {
            QCOMPARE(squeezed(label->text()), squeezed(message));
            QVERIFY(label->toolTip().isEmpty());
        }
    }

    void signedInShowsAccountAndRole_data() {
        QTest::addColumn<QString>("arn");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("elided");
        // For a user ARN the shown name is the last path part, deployer; for an assumed role it is
        // the role part, not the session name after it.
        QTest::newRow("short role") << QStringLiteral("arn:aws:iam::123456789012:user/ops/deployer")
                                    << QStringLiteral("deployer") << false;
        QTest::newRow("role too long for the panel")
            << QStringLiteral("arn:aws:sts::123456789012:assumed-role/"
                              "AWSReservedSSO_AdministratorAccess_0123456789abcdef0123456789/me")
            << QStringLiteral("AWSReservedSSO_AdministratorAccess_0123456789abcdef0123456789")
            << true;
    }
    void signedInShowsAccountAndRole() {
        QFETCH(QString, arn);
        QFETCH(QString, role);
        QFETCH(bool, elided);
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), identity(arn));
        const auto state = harness.makeState();
        Shown view(*state);
        state->bootstrap();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("123456789012")), 20000);

        auto* account = view::titled<QLabel>(&view.header, QStringLiteral("123456789012"));
        QVERIFY(account->textInteractionFlags() & Qt::TextSelectableByMouse);
        auto* roleLabel = view::titled<ElidedLabel>(&view.header, role);
        QVERIFY(roleLabel && roleLabel->isVisible());
        QCOMPARE(roleLabel->toolTip(), arn);
        const QString drawn = roleLabel->displayedText();
        // Only the too-long role is drawn differently from its text, and the full ARN is always in
        // the tooltip.
        QCOMPARE(drawn != role, elided);
        if (elided) {
            // Cut in the middle: both ends stay readable.
            QVERIFY(drawn.contains(QChar(0x2026)));
            QVERIFY(drawn.startsWith(QStringLiteral("AWSRes")));
            QVERIFY(drawn.endsWith(QStringLiteral("6789")));
        }
    }

    // The identity check fails, yet the profile menu still switches profiles.
    void profileMenuSwitchesProfiles() {
        ViewHarness harness;
        harness.writeConfig(profiles);
        harness.settings->setValue(QStringLiteral("selectedProfile"), QStringLiteral("dev"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        const auto state = harness.makeState();
        Shown view(*state);
        state->bootstrap();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("Not signed in")), 20000);

        QToolButton* button = profileButton(view.header);
        QCOMPARE(button->text(), QStringLiteral("dev"));
        QCOMPARE(button->toolTip(), QStringLiteral("Switch profile"));
        // An IAM Identity Center profile also offers the accounts its sign-in reaches.
        QCOMPARE(menuTexts(view.header),
                 (QStringList{QStringLiteral("default"), QStringLiteral("dev"),
                              QStringLiteral("keys"), QString(), u"Find Accounts…"_s}));
        QCOMPARE(checkedProfiles(view.header), QStringList{QStringLiteral("dev")});
        QVERIFY(shows(&view.header, QStringLiteral("eu-central-1")));
        QSignalSpy find(&view.header, &HeaderView::findAccountsRequested);
        // The last action is Find Accounts; it asks for the current profile's accounts through the
        // signal rather than acting itself.
        button->menu()->actions().last()->trigger();
        QCOMPARE(find.size(), 1);
        QCOMPARE(find.first().first().toString(), QStringLiteral("dev"));

        const qsizetype checks = harness.identityChecks();
        // Action 2 is keys. Switching starts a new identity check, one more than before, run with
        // --profile keys, and removes Find Accounts, since keys has no sso_session.
        button->menu()->actions().at(2)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("keys"), 20000);
        QCOMPARE(checkedProfiles(view.header), QStringList{QStringLiteral("keys")});
        QVERIFY(!menuTexts(view.header).contains(u"Find Accounts…"_s));
        QVERIFY(shows(&view.header, QStringLiteral("us-west-2")));
        QTRY_COMPARE_WITH_TIMEOUT(harness.identityChecks(), checks + 1, 20000);
        QCOMPARE(harness.aws.calls().last().mid(2, 2),
                 (QStringList{QStringLiteral("--profile"), QStringLiteral("keys")}));
    }

    // No profile file is written, so the button falls back to "default", or to the remembered name
    // when settings hold one.
    void noProfilesLeavesOneNote_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("label");
        QTest::newRow("first launch") << QString() << QStringLiteral("default");
        QTest::newRow("remembered profile")
            << QStringLiteral("staging") << QStringLiteral("staging");
    }
    void noProfilesLeavesOneNote() {
        QFETCH(QString, stored);
        QFETCH(QString, label);
        ViewHarness harness;
        if (!stored.isEmpty())
            harness.settings->setValue(QStringLiteral("selectedProfile"), stored);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "no profile\n");
        const auto state = harness.makeState();
        Shown view(*state);
        state->bootstrap();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("Not signed in")), 20000);
        QCOMPARE(profileButton(view.header)->text(), label);
        // The menu holds a single disabled note, so nothing can be selected.
        QCOMPARE(menuTexts(view.header), QStringList{QStringLiteral("No profiles in ~/.aws")});
        QVERIFY(!profileButton(view.header)->menu()->actions().first()->isEnabled());
    }

    // A profile file that exists but cannot be read says why in the menu, where its profiles
    // would be; profiles of the other file stay selectable.
    void unreadableProfileFileSaysWhy_data() {
        QTest::addColumn<QByteArray>("credentials");
        QTest::addColumn<QStringList>("selectable");
        QTest::newRow("nothing else") << QByteArray() << QStringList();
        QTest::newRow("credentials still read")
            << QByteArray("[keys]\naws_access_key_id = AKIA\n") << QStringList{u"keys"_s};
    }
    void unreadableProfileFileSaysWhy() {
        QFETCH(QByteArray, credentials);
        QFETCH(QStringList, selectable);
        ViewHarness harness;
        // A directory made at the config path exists but is not a regular file, which is the
        // reason the note gives.
        const QString config = qEnvironmentVariable("AWS_CONFIG_FILE");
        QVERIFY(QDir().mkpath(config));
        if (!credentials.isEmpty())
            harness.writeCredentials(credentials);
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "no profile\n");
        const auto state = harness.makeState();
        Shown view(*state);
        state->bootstrap();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("Not signed in")), 20000);
        QStringList enabled;
        QStringList disabled;
        // Separators count as neither enabled nor disabled, so only real entries are compared.
        for (const QAction* action : profileButton(view.header)->menu()->actions())
            if (!action->isSeparator())
                (action->isEnabled() ? enabled : disabled) << action->text();
        // The one disabled entry names the config path and why it was skipped; profiles from the
        // credentials file, when written, stay enabled.
        QCOMPARE(disabled, QStringList{u"Can't read "_s + config + u": not a regular file"_s});
        QCOMPARE(enabled, selectable);
    }

    void refreshChecksAgain_data() {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("button") << false;
        QTest::newRow("Ctrl+R") << true;
    }
    void refreshChecksAgain() {
        QFETCH(bool, byShortcut);
        ViewHarness harness;
        // A root ARN has no user path, so "root" is what the header shows.
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           identity(QStringLiteral("arn:aws:iam::123456789012:root")));
        const auto state = harness.makeState();
        Shown view(*state);
        state->bootstrap();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("root")), 20000);
        QCOMPARE(harness.identityChecks(), 1);

        QToolButton* refresh = nullptr;
        for (auto* button : view.header.findChildren<QToolButton*>())
            if (button->accessibleName() == QStringLiteral("Refresh"))
                refresh = button;
        QVERIFY(refresh && refresh->isVisible());
        QCOMPARE(refresh->toolTip(), QStringLiteral("Refresh"));
        // The shortcut needs the header's window active, as in the footer's Ctrl+Q test.
        if (byShortcut) {
            view.header.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&view.header));
            QTest::keyClick(&view.header, Qt::Key_R, Qt::ControlModifier);
        } else {
            refresh->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(harness.identityChecks(), 2, 20000);
    }

    void retryChecksAgain() {
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        const auto state = harness.makeState();
        Shown view(*state);
        state->bootstrap();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("Not signed in")), 20000);
        QCOMPARE(harness.identityChecks(), 1);

        // The next check now succeeds, so Retry starts a second check that signs in and takes the
        // Retry button away.
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           identity(QStringLiteral("arn:aws:iam::123456789012:user/ops")));
        view::titled<QPushButton>(&view.header, QStringLiteral("Retry"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("ops")), 20000);
        QCOMPARE(harness.identityChecks(), 2);
        QVERIFY(!shows(&view.header, QStringLiteral("Retry")));
    }

    // The login is answered only after 30 s, so it is still running when Cancel is clicked.
    void cancellingSignInLeavesItFailed() {
        ViewHarness harness;
        harness.writeConfig(profiles);
        harness.settings->setValue(QStringLiteral("selectedProfile"), QStringLiteral("dev"));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        harness.aws.answer(QStringLiteral("sso-login"), {}, 0, {}, 30);
        const auto state = harness.makeState();
        Shown view(*state);
        state->bootstrap();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("Login")), 20000);

        view::titled<QPushButton>(&view.header, QStringLiteral("Login"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            shows(&view.header, QStringLiteral("Finish signing in in your browser…")), 20000);
        QVERIFY(!shows(&view.header, QStringLiteral("Not signed in")));
        // Cancel once the browser sign-in is really running.
        QTRY_COMPARE_WITH_TIMEOUT(harness.aws.calls().size(), 2, 20000);

        view::titled<QPushButton>(&view.header, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, QStringLiteral("Login cancelled.")), 20000);
        QVERIFY(shows(&view.header, QStringLiteral("Not signed in")));
        QVERIFY(!shows(&view.header, QStringLiteral("Finish signing in in your browser…")));
        // The browser sign-in was stopped, not left running behind the header's back, and its
        // run has ended and gone into the history.
        QTRY_COMPARE_WITH_TIMEOUT(harness.aws.terminations(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(state->history().entries().size(), 2, 20000);
        QVERIFY(shows(&view.header, QStringLiteral("Login cancelled.")));
    }

    void spendLineFollowsTheCosts_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<double>("delay");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");

        const QString loading = u"Loading costs…"_s;
        const QString unavailable = u"Costs unavailable"_s;
        // The delayed row is still loading when looked at; the failed row exits 254 and shows only
        // "Costs unavailable".
        QTest::newRow("being fetched") << monthReport(true) << 0 << 30.0 << QStringList{loading}
                                       << QStringList{unavailable, u"this month"_s};
        QTest::newRow("failed") << QByteArray() << 254 << 0.0 << QStringList{unavailable}
                                << QStringList{loading, u"this month"_s};
        // A single month with spend gives only this month's total, with no "since" line.
        QTest::newRow("only this month")
            << test::costPage({{u"2026-01-01"_s, {test::line(u"AWS Lambda"_s, u"13.10"_s)}}}, {},
                              true)
            << 0 << 0.0 << QStringList{u"$13.10"_s, u"this month"_s}
            << QStringList{loading, unavailable};
        QTest::newRow("earlier months too")
            << monthReport(true) << 0 << 0.0
            << QStringList{u"$13.10"_s, u"this month"_s, u"$123.10"_s, u"since Mar 2025"_s}
            << QStringList{loading, unavailable};
    }
    void spendLineFollowsTheCosts() {
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(double, delay);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);

        // The stderr text the failed row gives; it comes back as the tooltip of "Costs
        // unavailable".
        const QString denied = u"An error occurred (AccessDeniedException) when calling the "
                               "GetCostAndUsage operation: User is not authorized"_s;
        ViewHarness harness;
        const auto state = stateAtMidJanuary(harness);
        Shown view(*state);
        signIn(harness, *state, out, exitCode, "\n" + denied.toUtf8() + "\n", delay);
        for (const QString& text : shown)
            QTRY_VERIFY2_WITH_TIMEOUT(shows(&view.header, text), qPrintable(text), 20000);
        for (const QString& text : hidden)
            QVERIFY2(!shows(&view.header, text), qPrintable(text));
        // Only the total that covers more than this month says since when.
        const bool since =
            std::ranges::any_of(view::visibleTexts(&view.header),
                                [](const QString& text) { return text.startsWith(u"since "_s); });
        // The since line is shown only with the all-time total, 123.10 from monthReport(true).
        QCOMPARE(since, shown.contains(u"$123.10"_s));
        if (exitCode != 0)
            QCOMPARE(view::titled<QLabel>(&view.header, u"Costs unavailable"_s)->toolTip(), denied);
        // The spend line sits under the account, inside the signed-in block.
        QVERIFY(shows(&view.header, u"123456789012"_s));
    }

    void spendButtonTellsWhenAndWhatLastMonthCost_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("checked");
        // The clock reads 10:00 UTC: Los Angeles is eight hours behind in January, 2:00 AM, and
        // Tokyo nine ahead, 7:00 PM. U+202F is the narrow space the locale puts before AM and PM.
        QTest::newRow("UTC") << QByteArray("UTC") << u"10:00\u202FAM"_s;
        // West of UTC the first of March at midnight is still February locally; the total
        // still counts from March.
        QTest::newRow("Los Angeles") << QByteArray("America/Los_Angeles") << u"2:00\u202FAM"_s;
        QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo") << u"7:00\u202FPM"_s;
    }
    void spendButtonTellsWhenAndWhatLastMonthCost() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, checked);
        // The zone is set before the state is made, and put back when the test ends.
        const ZoneGuard local(zone);
        ViewHarness harness;
        const auto state = stateAtMidJanuary(harness);
        Shown view(*state);
        signIn(harness, *state, monthReport(true));
        // signIn waits only for the sign-in; the tooltip needs the costs too.
        QTRY_VERIFY_WITH_TIMEOUT(state->costs().has_value(), 20000);

        const QAbstractButton* button = spendButton(view.header);
        QVERIFY(button && button->isVisible());
        // Last month's 10.00 is the 8.00 and 2.00 rows of December in monthReport.
        QCOMPARE(button->toolTip(),
                 u"Click for the last 14 days. Charges before credits and refunds, from Cost "
                 "Explorer, which updates a few times a day. Last month: $10.00. Checked "_s +
                     checked + u'.');
        QCOMPARE(button->accessibleName(), u"Spend history"_s);
        QCOMPARE(button->accessibleDescription(),
                 u"Shows how daily spend changed over the last 14 days"_s);
        QVERIFY(shows(&view.header, u"since Mar 2025"_s));
    }

    void anEarlierReportStaysWhileCostsReload() {
        ViewHarness harness;
        const auto state = stateAtMidJanuary(harness);
        Shown view(*state);
        signIn(harness, *state, monthReport(false));
        QTRY_VERIFY_WITH_TIMEOUT(shows(&view.header, u"$13.10"_s), 20000);

        // The reload fails, but only after 30 s, so it is still running while the texts are
        // checked.
        harness.aws.answer(u"ce-get-cost-and-usage"_s, {}, 254, "Throttled\n", 30);
        state->refreshCosts(true);
        QVERIFY(state->isLoadingCosts());
        // While reloading, the earlier report stays on screen instead of a loading line.
        QVERIFY(shows(&view.header, u"$13.10"_s));
        QVERIFY(shows(&view.header, u"this month"_s));
        QVERIFY(!shows(&view.header, u"Loading costs…"_s));
    }

    void spendButtonOpensAndClosesTheHistory() {
        ViewHarness harness;
        const auto state = stateAtMidJanuary(harness);
        Shown view(*state);
        signIn(harness, *state, monthReport(false));
        QTRY_VERIFY_WITH_TIMEOUT(!state->isLoadingCosts() && state->costs(), 20000);
        // Answers the daily query the open history starts; the month report was answered already
        // during sign-in.
        harness.aws.answer(
            u"ce-get-cost-and-usage"_s,
            test::costPage({{u"2026-01-14"_s, {test::line(u"AWS Lambda"_s, u"1"_s)}}}));

        QAbstractButton* button = spendButton(view.header);
        QVERIFY(button);
        // Secondary while closed, primary while open: the same mark, about half as strong.
        const int closedMark = markOpacity(*button);
        QVERIFY(closedMark > 0);

        // Anywhere on the button counts, the gaps between its parts too.
        QTest::mouseClick(button, Qt::LeftButton, {},
                          QPoint(button->width() - 1, button->height() / 2));
        QVERIFY(state->costHistoryOpen());
        const int openMark = markOpacity(*button);
        // The open mark must be more than half again as strong as the closed one; the message
        // shows both values on failure.
        QVERIFY2(openMark > closedMark * 3 / 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(openMark).arg(closedMark)));
        QTRY_VERIFY_WITH_TIMEOUT(state->costHistory().has_value(), 20000);
        // The last call is the history's own query, asked per day.
        const QStringList last = harness.aws.calls().last();
        QCOMPARE(last.mid(0, 2), (QStringList{u"ce"_s, u"get-cost-and-usage"_s}));
        QVERIFY(last.contains(u"DAILY"_s));

        button->click();
        QVERIFY(!state->costHistoryOpen());
        // Closing goes back to the exact closed opacity.
        QCOMPARE(markOpacity(*button), closedMark);
        // Closing keeps what was loaded.
        QVERIFY(state->costHistory().has_value());
    }
};

QTEST_MAIN(TestHeaderView)
#include "tst_headerview.moc"
