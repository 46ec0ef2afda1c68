/*
 * Drives the accounts window over the fake aws tool the way a user would: it finds widgets by
 * their visible titles, types, ticks rows and clicks buttons. Each test builds its own Fixture,
 * which writes the config, the canned tool answers, the selected profile and a cached sso token,
 * then starts the app state and waits for its sign-in check. Fixture::open then shows the window
 * and waits until its finder is ready. The tests check the listed rows and search, the preview and
 * the Add and Remove round trip in the config file, and the refusal to touch a config that does
 * not parse.
 */
#include "models/AccountFinder.h"
#include "models/AppState.h"
#include "support/ViewHarness.h"
#include "views/accounts/AccountRowsModel.h"
#include "views/accounts/AccountsWindow.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using view::shows;

namespace {

const QByteArray config = "[default]\nregion = us-east-1\n\n"
                          "[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\n"
                          "sso_region = eu-west-1\n\n"
                          "[profile dev]\nsso_session = corp\nsso_account_id = 111111111111\n"
                          "sso_role_name = Admin\n"_ba;

// A fixed clock for the finder: the cached token expires at 10:00 on the same day, so it counts as
// still valid for two hours.
const QDateTime now = QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);

// Returns the first shown push button whose title starts with prefix, or null; prefix matching is
// needed because titles such as "Add 1 Profile" change with the count.
QPushButton* button(const QWidget& root, const QString& prefix) {
    for (auto* each : root.findChildren<QPushButton*>())
        if (each->isVisible() && each->text().startsWith(prefix))
            return each;
    return nullptr;
}

// A signed-in sso profile, a token in a cache of its own, two accounts with two roles each.
struct Fixture {
    Fixture() {
        harness.writeConfig(config);
        harness.aws.answer(u"sts-get-caller-identity"_s,
                           R"({"UserId":"AROA:me","Account":"111111111111",)"
                           R"("Arn":"arn:aws:sts::111111111111:assumed-role/Admin/me"})");
        harness.aws.answer(
            u"sso-list-accounts"_s,
            R"({"accountList":[{"accountId":"111111111111","accountName":"Acme Dev"},)"
            R"({"accountId":"222222222222","accountName":"Acme Prod"}]})");
        harness.aws.answer(u"sso-list-account-roles"_s,
                           R"({"roleList":[{"roleName":"Admin"},{"roleName":"ReadOnly"}]})");
        harness.settings->setValue(u"selectedProfile"_s, u"dev"_s);
        QFile token(
            cache.filePath(QString::fromLatin1(
                               QCryptographicHash::hash("corp", QCryptographicHash::Sha1).toHex()) +
                           u".json"_s));
        QVERIFY(token.open(QIODevice::WriteOnly));
        // The expiry must lie after the fixed now given to the finder in open(); otherwise the
        // token would be treated as expired.
        token.write(R"({"accessToken":"t","expiresAt":"2026-12-13T10:00:00Z"})");
        state = harness.makeState();
        state->bootstrap();
        // Waits for the start-up sign-in check to finish, so every test starts signed in and no
        // tool run is still pending.
        view::settle(*state);
    }

    // Reads the config through the same environment variable the harness points at its temporary
    // folder; an unreadable file yields an empty array.
    [[nodiscard]] QByteArray configText() const {
        QFile file(qEnvironmentVariable("AWS_CONFIG_FILE"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<AccountsWindow> open() {
        // Set one by one: GCC 12's optimiser takes the runner of a braced list for uninitialised.
        AccountFinder::Services services;
        services.cacheDirectory = cache.path();
        services.now = [] { return now; };
        auto window = std::make_unique<AccountsWindow>(*state, u"dev"_s, std::move(services));
        window->resize(780, 680);
        window->show();
        // The QTest wait macros return from the enclosing function on failure, which a function
        // returning a window cannot do, so the wait sits in a lambda that returns void.
        [&] {
            QTRY_COMPARE_WITH_TIMEOUT(window->finder()->phase(), AccountFinder::Phase::ready,
                                      20000);
        }();
        return window;
    }

    ViewHarness harness;
    QTemporaryDir cache;
    std::unique_ptr<AppState> state;
};

} // namespace

class TestAccountsWindow final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsMarksAndSearches() {
        Fixture fixture;
        const auto window = fixture.open();
        QVERIFY(shows(window.get(), u"Accounts you reach through corp"_s));
        QVERIFY(shows(window.get(), u"2 accounts"_s));
        auto* table = window->findChild<QTableView*>();
        // Two accounts times two roles each gives four rows; the "2 accounts" text counts
        // accounts, not rows.
        QCOMPARE(table->model()->rowCount(), 4);
        // The pair the user has as "dev" says so and can't be ticked again.
        const QModelIndex devProfile = table->model()->index(0, AccountRowsModel::profile);
        QCOMPARE(devProfile.data().toString(), u"dev"_s);
        // Row 0 is the pair already saved as dev, so it carries no check box.
        QVERIFY(!(table->model()->index(0, 0).flags() & Qt::ItemIsUserCheckable));

        QLineEdit* search = nullptr;
        for (auto* edit : window->findChildren<QLineEdit*>())
            if (edit->accessibleName() == u"Search accounts")
                search = edit;
        QVERIFY(search);
        // Both words have to match for a row to stay; only Acme Prod with the ReadOnly role
        // survives the filter.
        QTest::keyClicks(search, u"prod read"_s);
        QTRY_COMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, AccountRowsModel::role).data().toString(), u"ReadOnly"_s);
    }

    void addsWhatThePreviewShows() {
        Fixture fixture;
        const auto window = fixture.open();
        auto* table = window->findChild<QTableView*>();
        auto* add = button(*window, u"Add"_s);
        QVERIFY(add);
        QVERIFY(!add->isEnabled());
        // Row 3 is Acme Prod with ReadOnly. Ticking it enables Add, puts the count into its title
        // and puts a section named from the account and role into the preview.
        QVERIFY(
            table->model()->setData(table->model()->index(3, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(add->text(), u"Add 1 Profile"_s);
        QVERIFY(add->isEnabled());
        const QString preview = window->findChild<QPlainTextEdit*>()->toPlainText();
        QVERIFY2(preview.contains(u"[profile acme-prod-readonly]"_s), qPrintable(preview));

        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shows(window.get(), u"Added 1 profile."_s), 20000);
        // Adding appends exactly the preview text to the existing file and leaves every earlier
        // byte as it was.
        QCOMPARE(fixture.configText(), config + preview.toUtf8());
        // The profile menu has it at once.
        QTRY_VERIFY_WITH_TIMEOUT(std::ranges::any_of(fixture.state->profiles(),
                                                     [](const AWSProfile& p) {
                                                         return p.name == u"acme-prod-readonly";
                                                     }),
                                 20000);

        // Removing asks in place first.
        auto* added = window->findChild<QComboBox*>();
        QCOMPARE(added->currentText(), u"acme-prod-readonly"_s);
        auto* remove = button(*window, u"Remove"_s);
        // The first click only turns the button into a question and leaves the file unchanged; the
        // second click removes the section and restores the original text.
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(remove->text(), u"Remove acme-prod-readonly from the config?"_s);
        QCOMPARE(fixture.configText(), config + preview.toUtf8());
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shows(window.get(), u"Removed acme-prod-readonly."_s), 20000);
        QCOMPARE(fixture.configText(), config);
    }

    void saysWhyAnInvalidFileIsLeftAlone() {
        Fixture fixture;
        fixture.harness.writeConfig(config + "not a setting\n"_ba);
        const auto window = fixture.open();
        auto* table = window->findChild<QTableView*>();
        table->model()->setData(table->model()->index(3, 0), Qt::Checked, Qt::CheckStateRole);
        // Add stays disabled while the file does not parse, even with a row ticked.
        QVERIFY(!button(*window, u"Add"_s)->isEnabled());
        QVERIFY(shows(window.get(),
                      u"Skylet won't change %1: Line 12 is neither a section, a "
                      "setting nor a comment."_s.arg(qEnvironmentVariable("AWS_CONFIG_FILE"))));
    }
};

QTEST_MAIN(TestAccountsWindow)
#include "tst_accountswindow.moc"
