#include "app/SkyletApp.h"
#include "models/BucketBrowser.h"
#include "models/TransferQueue.h"
#include "platform/Icons.h"
#include "support/ViewHarness.h"
#include "views/bucket/BucketWindow.h"
#include "views/common/WindowPlaceholder.h"
#include "views/panel/PopoverView.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cmath>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A tray the test puts up and takes away.
class FakeTray final : public TrayAvailability {
public:
    explicit FakeTray(bool available) : m_available(available) {}
    [[nodiscard]] bool available() const override { return m_available; }
    void set(bool available) {
        m_available = available;
        Q_EMIT availableChanged(available);
    }

private:
    bool m_available;
};

// Notices the test reads instead of the desktop.
class FakeNotifier final : public DesktopNotifier {
public:
    void show(const Notice& notice) override { shown << notice; }
    QList<Notice> shown;
};

QCoro::Task<std::optional<QString>> noPlugin(QString) {
    co_return std::nullopt;
}

// Nothing of this machine's own: no plug-in, notices kept, no sign-in session cache.
SkyletApp::Desktop isolated(std::unique_ptr<FakeTray> tray, ActivationDebounce::Clock clock = {}) {
    SkyletApp::Desktop desktop;
    desktop.tray = std::move(tray);
    desktop.clock = std::move(clock);
    desktop.locatePlugin = noPlugin;
    desktop.notifier = std::make_unique<FakeNotifier>();
    desktop.session.cacheDirectory = QStringLiteral(SKYLET_FIXTURES "/no-sso-cache");
    return desktop;
}

// The desktop of a test: a tray it controls, clocks that move only when told and the sign-in
// session cache of the test.
struct TestDesktop {
    FakeTray* tray = nullptr;
    FakeNotifier* notifier = nullptr;
    std::chrono::steady_clock::time_point now{1h};
    QDateTime wallClock = QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);
    QTemporaryDir ssoCache;

    SkyletApp::Desktop make(bool trayAvailable) {
        auto owned = std::make_unique<FakeTray>(trayAvailable);
        tray = owned.get();
        SkyletApp::Desktop desktop = isolated(std::move(owned), [this] { return now; });
        notifier = static_cast<FakeNotifier*>(desktop.notifier.get());
        desktop.session.now = [this] { return wallClock; };
        desktop.session.cacheDirectory = ssoCache.path();
        return desktop;
    }

    // The aws tool's cached token of the sign-in session "corp", ending at expiresAt.
    void writeSsoToken(const QDateTime& expiresAt) const {
        // sha1("corp")
        QFile file(ssoCache.filePath(u"ee0bfd2552fbd840c02cc48b6e823320543c450f.json"_s));
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"startUrl":"https://my-sso.awsapps.com/start","region":"eu-west-1",)"
                       R"("accessToken":"secret-token","expiresAt":")" +
                       expiresAt.toString(Qt::ISODate).toUtf8() + R"("})");
    }
};

SkyletApp::Desktop noTray() {
    return isolated(std::make_unique<FakeTray>(false));
}

// A profile that signs in through IAM Identity Center, signed in.
void signedInSsoProfile(ViewHarness& harness) {
    harness.writeConfig("[default]\nregion = eu-west-1\nsso_session = corp\n"
                        "[sso-session corp]\nsso_start_url = https://my-sso.awsapps.com/start\n"
                        "sso_region = eu-west-1\n");
    QFile identity(QStringLiteral(SKYLET_FIXTURES "/get-caller-identity.json"));
    if (identity.open(QIODevice::ReadOnly))
        harness.aws.answer(u"sts-get-caller-identity"_s, identity.readAll());
}

// Opens the window kind ("shell" or "bucket") for the same instance or bucket in region, or
// without a target when region is empty.
QWidget* open(SkyletApp& app, const QString& kind, const QString& region) {
    if (kind == QStringLiteral("shell")) {
        if (region.isEmpty())
            return app.openShell(std::nullopt);
        return app.openShell(ShellTarget{QStringLiteral("i-0123456789abcdef0"),
                                         QStringLiteral("web-1"), QStringLiteral("dev"), region});
    }
    if (region.isEmpty())
        return app.openBucket(std::nullopt);
    return app.openBucket(BucketTarget{QStringLiteral("logs"), QStringLiteral("dev"), region});
}

QImage image(const QIcon& icon) {
    return icon.pixmap(QSize(22, 22)).toImage();
}

QImage symbolImage(const QString& name) {
    return image(Icons::traySymbol(name));
}

// Pixels of the icon, laid over a panel of that colour, that stand out from the panel by a
// contrast ratio of at least 3:1 (the least for graphics to be made out).
int legiblePixels(const QImage& icon, QRgb panel) {
    const auto luminance = [](QRgb rgb) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) +
               0.0722 * linear(qBlue(rgb));
    };
    QImage over(icon.size(), QImage::Format_RGB32);
    over.fill(panel);
    QPainter painter(&over);
    painter.drawImage(0, 0, icon);
    painter.end();
    const double background = luminance(panel);
    int legible = 0;
    for (int y = 0; y < over.height(); ++y)
        for (int x = 0; x < over.width(); ++x) {
            const double pixel = luminance(over.pixel(x, y));
            const double ratio =
                (std::max(pixel, background) + 0.05) / (std::min(pixel, background) + 0.05);
            legible += ratio >= 3.0;
        }
    return legible;
}

// An icon theme holding the app's installed icons, searched instead of the system's.
class InstalledIcons {
public:
    explicit InstalledIcons(const QStringList& names)
        : m_paths(QIcon::themeSearchPaths()), m_theme(QIcon::themeName()) {
        const QString theme = m_dir.path() + QStringLiteral("/hicolor");
        QDir().mkpath(theme + QStringLiteral("/scalable/apps"));
        QFile index(theme + QStringLiteral("/index.theme"));
        if (index.open(QIODevice::WriteOnly))
            index.write("[Icon Theme]\nName=hicolor\nDirectories=scalable/apps\n\n"
                        "[scalable/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        QFile cloud(QStringLiteral(":/icons/cloud.svg"));
        const QByteArray svg = cloud.open(QIODevice::ReadOnly) ? cloud.readAll() : QByteArray();
        for (const QString& name : names) {
            QFile icon(theme + QStringLiteral("/scalable/apps/") + name + QStringLiteral(".svg"));
            if (icon.open(QIODevice::WriteOnly))
                icon.write(svg);
        }
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    ~InstalledIcons() {
        QIcon::setThemeSearchPaths(m_paths);
        QIcon::setThemeName(m_theme);
    }
    InstalledIcons(const InstalledIcons&) = delete;
    InstalledIcons& operator=(const InstalledIcons&) = delete;

private:
    QTemporaryDir m_dir;
    QStringList m_paths;
    QString m_theme;
};

void addKinds() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("placeholder");
    // A window with a target is titled after what it shows.
    QTest::addColumn<QString>("targetTitle");
    QTest::newRow("shell")
        << QStringLiteral("shell") << QStringLiteral("Shell") << QSize(760, 520)
        << QStringLiteral("Double-click a running EC2 instance in the menu bar to open a shell.")
        << QStringLiteral("web-1 shell");
    QTest::newRow("bucket") << QStringLiteral("bucket") << QStringLiteral("Bucket")
                            << QSize(860, 560)
                            << QStringLiteral(
                                   "Double-click an S3 bucket in the menu bar to browse it.")
                            << QStringLiteral("logs");
}

} // namespace

class TestSkyletApp final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        test::drainRuns();
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }

    void equalTargetsShareOneWindow_data() { addKinds(); }
    void equalTargetsShareOneWindow() {
        QFETCH(QString, kind);
        QFETCH(QString, targetTitle);
        ViewHarness harness;
        SkyletApp app(harness.services(), noTray());

        QWidget* first = open(app, kind, QStringLiteral("eu-west-1"));
        QVERIFY(first->isVisible());
        QCOMPARE(first->windowTitle(), targetTitle);
        first->showMinimized();
        QCOMPARE(open(app, kind, QStringLiteral("eu-west-1")), first);
        QVERIFY(!(first->windowState() & Qt::WindowMinimized));

        // Same instance or bucket, other region: another window.
        QWidget* second = open(app, kind, QStringLiteral("us-east-1"));
        QVERIFY(second != first);
        QVERIFY(first->isVisible() && second->isVisible());
    }

    void closedWindowIsForgotten_data() { addKinds(); }
    void closedWindowIsForgotten() {
        QFETCH(QString, kind);
        ViewHarness harness;
        SkyletApp app(harness.services(), noTray());

        QPointer<QWidget> closed = open(app, kind, QStringLiteral("eu-west-1"));
        QVERIFY(closed->close());
        QTRY_VERIFY(closed.isNull());
        QWidget* reopened = open(app, kind, QStringLiteral("eu-west-1"));
        QVERIFY(reopened->isVisible());
    }

    // A user's quit with a download running asks first; Quit Anyway ends it and leaves neither
    // the partial download nor the file's old text changed.
    void quittingWithTransfersAsks() {
        ViewHarness harness;
        QFile slowCopy(qEnvironmentVariable("FAKE_AWS_ANSWERS") + u"/s3-cp.sh"_s);
        QVERIFY(slowCopy.open(QIODevice::WriteOnly));
        slowCopy.write("sleep 30\n");
        slowCopy.close();
        SkyletApp app(harness.services(), noTray());
        QPointer<BucketWindow> window =
            qobject_cast<BucketWindow*>(open(app, u"bucket"_s, u"eu-west-1"_s));
        QVERIFY(window);
        QTRY_VERIFY(window->browser()); // once the tool is found
        QTemporaryDir out;
        QFile old(out.filePath(u"a.txt"_s));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        window->browser()->transfers().downloadFile(S3Object{u"a.txt"_s, 4, {}, std::nullopt},
                                                    old.fileName());
        QCOMPARE(window->activeTransfers(), 1);
        const auto askToQuit = [] {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        };

        askToQuit();
        QPointer<QMessageBox> question = app.quitQuestion();
        QVERIFY(question && question->isVisible());
        QCOMPARE(question->text(), u"1 transfer is still running"_s);
        QAbstractButton* cancel = question->button(QMessageBox::Cancel);
        QVERIFY(cancel);
        cancel->click();
        QTRY_VERIFY(question.isNull());
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->activeTransfers(), 1);

        askToQuit();
        question = app.quitQuestion();
        QVERIFY(question);
        QAbstractButton* quitAnyway = nullptr;
        for (QAbstractButton* button : question->buttons())
            if (button->text() == u"Quit Anyway"_s)
                quitAnyway = button;
        QVERIFY(quitAnyway);
        quitAnyway->click();
        QTRY_VERIFY(!window || window->activeTransfers() == 0);
        QTRY_COMPARE(
            QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{u"a.txt"_s});
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    void windowWithoutTargetSaysHowToOpenOne_data() { addKinds(); }
    void windowWithoutTargetSaysHowToOpenOne() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(QString, placeholder);
        ViewHarness harness;
        SkyletApp app(harness.services(), noTray());

        QWidget* window = open(app, kind, {});
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(window->size(), size);
        auto* text = window->findChild<WindowPlaceholder*>();
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->text(), placeholder);
        const auto* label = text->findChild<QLabel*>();
        QVERIFY(label->isVisible());
        QCOMPARE(label->geometry(), text->rect().adjusted(40, 40, -40, -40));
        QVERIFY(harness.aws.calls().isEmpty());
    }

    void trayIconFollowsTheSignIn_data() {
        QTest::addColumn<bool>("toolFound");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("signed in") << true << 0 << QStringLiteral("MenuBarCloud");
        QTest::newRow("expired sign-in") << true << 255 << QStringLiteral("exclamationmark.icloud");
        QTest::newRow("no aws tool") << false << 0 << QStringLiteral("exclamationmark.icloud");
    }
    void trayIconFollowsTheSignIn() {
        QFETCH(bool, toolFound);
        QFETCH(int, exitCode);
        QFETCH(QString, symbol);
        ViewHarness harness;
        QFile identity(QStringLiteral(SKYLET_FIXTURES "/get-caller-identity.json"));
        QVERIFY(identity.open(QIODevice::ReadOnly));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           exitCode == 0 ? identity.readAll() : QByteArray(), exitCode,
                           "expired\n");
        SkyletApp app(
            harness.services(toolFound ? std::optional(FakeAws::executable()) : std::nullopt),
            noTray());
        QCOMPARE(image(app.statusIcon()), symbolImage(QStringLiteral("MenuBarCloud")));

        // The check starts with the app, not with the first look at the panel.
        app.show();
        QTRY_VERIFY_WITH_TIMEOUT(!app.state().auth().is(AuthState::Kind::unknown) &&
                                     !app.state().auth().is(AuthState::Kind::checking),
                                 20000);
        QCOMPARE(image(app.statusIcon()), symbolImage(symbol));
    }

    void warningGoesOnceTheCheckPasses() {
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        SkyletApp app(harness.services(), noTray());
        app.show();
        QTRY_COMPARE_WITH_TIMEOUT(image(app.statusIcon()),
                                  symbolImage(QStringLiteral("exclamationmark.icloud")), 20000);

        QFile identity(QStringLiteral(SKYLET_FIXTURES "/get-caller-identity.json"));
        QVERIFY(identity.open(QIODevice::ReadOnly));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), identity.readAll());
        app.state().checkAuth();
        // The plain cloud is back as soon as the new check starts, and stays once it passes.
        QCOMPARE(image(app.statusIcon()), symbolImage(QStringLiteral("MenuBarCloud")));
        QTRY_VERIFY_WITH_TIMEOUT(app.state().auth().is(AuthState::Kind::signedIn), 20000);
        QCOMPARE(image(app.statusIcon()), symbolImage(QStringLiteral("MenuBarCloud")));
    }

    // Logged in before the panel or the tray extension has started: the window first, then
    // the tray takes over, and back when the tray goes.
    void trayThatComesLaterTakesOverFromTheWindow() {
        ViewHarness harness;
        TestDesktop desktop;
        SkyletApp app(harness.services(), desktop.make(false));
        QSignalSpy quits(qApp, &QCoreApplication::aboutToQuit);
        app.show();
        PopoverView& panel = app.panel();
        QVERIFY(!app.inTray());
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.windowType(), Qt::Window);
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());
        QVERIFY(!app.trayIcon());

        desktop.tray->set(true);
        QVERIFY(app.inTray());
        QVERIFY(!panel.isVisible());
        QCOMPARE(panel.windowType(), Qt::Popup);
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        QSystemTrayIcon* icon = app.trayIcon();
        QVERIFY(icon && icon->isVisible());
        QCOMPARE(image(icon->icon()), image(app.statusIcon()));

        // The tray goes while the panel is open under it: the panel becomes the window again.
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(panel.isVisible());
        desktop.tray->set(false);
        QVERIFY(!app.inTray());
        QVERIFY(!icon->isVisible());
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.windowType(), Qt::Window);
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());

        // And back: the same icon again, the window closed.
        desktop.tray->set(true);
        QCOMPARE(app.trayIcon(), icon);
        QVERIFY(icon->isVisible());
        QVERIFY(!panel.isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(quits.count(), 0);
        view::settle(app.state());
    }

    // Started with ten minutes of the sign-in session left: the warning comes as soon as there
    // is a tray to show it, once, and a click on it signs in.
    void sessionEndingAtStartIsAnnounced_data() {
        QTest::addColumn<bool>("trayAtStart");
        QTest::newRow("tray there") << true;
        QTest::newRow("tray later") << false;
    }
    void sessionEndingAtStartIsAnnounced() {
        QFETCH(bool, trayAtStart);
        ViewHarness harness;
        signedInSsoProfile(harness);
        TestDesktop desktop;
        desktop.writeSsoToken(desktop.wallClock.addSecs(10 * 60));
        SkyletApp app(harness.services(), desktop.make(trayAtStart));
        app.show();
        if (!trayAtStart) {
            QVERIFY(desktop.notifier->shown.isEmpty());
            desktop.wallClock = desktop.wallClock.addSecs(60);
            desktop.tray->set(true);
        }
        QCOMPARE(desktop.notifier->shown.size(), 1);
        const DesktopNotifier::Notice notice = desktop.notifier->shown.constFirst();
        QCOMPARE(notice.title, u"Session ends soon"_s);
        QVERIFY2(notice.body.contains(trayAtStart ? u"ends in 10 min"_s : u"ends in 9 min"_s),
                 qPrintable(notice.body));
        QCOMPARE(notice.action, u"Sign In"_s);
        QCOMPARE(notice.tag, u"default"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app.state().auth().is(AuthState::Kind::signedIn), 20000);

        Q_EMIT desktop.notifier->activated(notice.tag);
        QVERIFY(app.state().isLoggingIn());
        QTRY_VERIFY_WITH_TIMEOUT(!app.state().isLoggingIn(), 20000);
        QVERIFY(harness.signInCalls().contains(
            QStringList{u"sso"_s, u"login"_s, u"--profile"_s, u"default"_s}));
        // Another profile's notice, or one without a tag, signs nothing in.
        const auto signIns = harness.signInCalls().size();
        Q_EMIT desktop.notifier->activated(u"other"_s);
        Q_EMIT desktop.notifier->activated({});
        QVERIFY(!app.state().isLoggingIn());
        QCOMPARE(harness.signInCalls().size(), signIns);
        QCOMPARE(desktop.notifier->shown.size(), 1);
        view::settle(app.state());
    }

    // A notice the notification service did not take is shown by the tray icon itself, and its
    // click still signs in.
    void undeliveredNoticeGoesThroughTheTrayIcon() {
        ViewHarness harness;
        signedInSsoProfile(harness);
        TestDesktop desktop;
        desktop.writeSsoToken(desktop.wallClock.addSecs(5 * 60));
        SkyletApp app(harness.services(), desktop.make(true));
        app.show();
        QCOMPARE(desktop.notifier->shown.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(app.state().auth().is(AuthState::Kind::signedIn), 20000);
        Q_EMIT desktop.notifier->undelivered(desktop.notifier->shown.constFirst());
        Q_EMIT app.trayIcon()->messageClicked();
        QVERIFY(app.state().isLoggingIn());
        QTRY_VERIFY_WITH_TIMEOUT(!app.state().isLoggingIn(), 20000);
        view::settle(app.state());
    }

    void trayThatGoesAwayLeavesTheAppRunning() {
        ViewHarness harness;
        TestDesktop desktop;
        SkyletApp app(harness.services(), desktop.make(true));
        QSignalSpy quits(qApp, &QCoreApplication::aboutToQuit);
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        app.show();
        QVERIFY(app.inTray());
        QVERIFY(!app.panel().isVisible());
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

        desktop.tray->set(false);
        QVERIFY(app.panel().isVisible());
        QCOMPARE(app.panel().windowType(), Qt::Window);
        QVERIFY(!app.trayIcon()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(quits.count(), 0);
        QCOMPARE(lastClosed.count(), 0);
        view::settle(app.state());
    }

    // Where the tray takes the focus on a click, the panel has already hidden itself when the
    // click's activation comes.
    void activationRightAfterThePanelHidItself_data() {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("opens");
        QTest::newRow("the same click") << 80 << false;
        QTest::newRow("a later click") << 900 << true;
    }
    void activationRightAfterThePanelHidItself() {
        QFETCH(int, afterMs);
        QFETCH(bool, opens);
        ViewHarness harness;
        TestDesktop desktop;
        SkyletApp app(harness.services(), desktop.make(true));
        app.show();
        QSystemTrayIcon* icon = app.trayIcon();
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(app.panel().isVisible());

        app.panel().hide(); // focus loss
        desktop.now += std::chrono::milliseconds(afterMs);
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(app.panel().isVisible(), opens);
        // The click after the swallowed one opens the panel.
        desktop.now += 50ms;
        if (!opens) {
            Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
            QVERIFY(app.panel().isVisible());
        }
        view::settle(app.state());
    }

    // Closing by the icon is no hide of the panel's own: a quick second click opens it again.
    void iconClicksToggleThePanel() {
        ViewHarness harness;
        TestDesktop desktop;
        SkyletApp app(harness.services(), desktop.make(true));
        app.show();
        QSystemTrayIcon* icon = app.trayIcon();
        for (const bool visible : {true, false, true, false}) {
            Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
            QCOMPARE(app.panel().isVisible(), visible);
            desktop.now += 30ms;
        }
        // Other activations (context menu, middle click) leave the panel alone.
        Q_EMIT icon->activated(QSystemTrayIcon::Context);
        Q_EMIT icon->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(!app.panel().isVisible());
        view::settle(app.state());
    }

    void escapeClosesThePanel_data() {
        QTest::addColumn<bool>("tray");
        // Zero keeps the flags the app chose for the platform.
        QTest::addColumn<int>("flags");
        QTest::newRow("popup under the icon") << true << 0;
        QTest::newRow("dialog, as on Wayland") << true << int(Qt::Dialog | Qt::FramelessWindowHint);
        // Minimised: closing the only window would quit the app.
        QTest::newRow("window without a tray") << false << 0;
    }
    void escapeClosesThePanel() {
        QFETCH(bool, tray);
        QFETCH(int, flags);
        ViewHarness harness;
        TestDesktop desktop;
        SkyletApp app(harness.services(), desktop.make(tray));
        app.show();
        PopoverView& panel = app.panel();
        if (flags != 0)
            panel.setWindowFlags(Qt::WindowFlags(flags));
        if (tray)
            Q_EMIT app.trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(panel.isVisible());

        // From a control that has no use for the key, as a user with the focus on a tab would.
        QAbstractButton* control = nullptr;
        for (QAbstractButton* button : panel.findChildren<QAbstractButton*>())
            if (button->isVisible() && !control)
                control = button;
        QVERIFY(control);
        QTest::keyClick(control, Qt::Key_Escape);
        QVERIFY(tray ? !panel.isVisible() : panel.isMinimized());
        if (tray) {
            // Closed by the user, not by itself: the icon opens it again at once.
            Q_EMIT app.trayIcon()->activated(QSystemTrayIcon::Trigger);
            QVERIFY(panel.isVisible());
        }
        view::settle(app.state());
    }

    void fallbackWindowKeepsItsWidthAndGrowsInHeight() {
        ViewHarness harness;
        SkyletApp app(harness.services(), noTray());
        app.show();
        PopoverView& panel = app.panel();
        const Qt::WindowFlags flags = panel.windowFlags();
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QCOMPARE(panel.width(), PopoverView::panelSize.width());

        panel.resize(700, 800);
        QCOMPARE(panel.size(), QSize(PopoverView::panelSize.width(), 800));
        panel.resize(300, 200);
        QCOMPARE(panel.size(), QSize(PopoverView::panelSize.width(), PopoverView::minimumHeight));
        view::settle(app.state());
    }

    // Most panels are dark, some light; the app cannot tell which one holds its icon.
    void trayIconReadsOnDarkAndLightPanels_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QRgb>("panel");
        for (const QString& symbol :
             {QStringLiteral("MenuBarCloud"), QStringLiteral("exclamationmark.icloud")}) {
            QTest::addRow("%s on dark", qPrintable(symbol)) << symbol << qRgb(0x33, 0x33, 0x33);
            QTest::addRow("%s on light", qPrintable(symbol)) << symbol << qRgb(0xee, 0xee, 0xee);
            QTest::addRow("%s on black", qPrintable(symbol)) << symbol << qRgb(0, 0, 0);
            QTest::addRow("%s on white", qPrintable(symbol)) << symbol << qRgb(0xff, 0xff, 0xff);
        }
    }
    void trayIconReadsOnDarkAndLightPanels() {
        QFETCH(QString, symbol);
        QFETCH(QRgb, panel);
        for (const int size : {16, 22, 24}) {
            const QImage icon = Icons::traySymbol(symbol).pixmap(size, size).toImage();
            // Enough of the outline for the shape to be made out: an eighth of the icon's
            // area. A single-colour icon has none on one of the dark or light panels.
            QVERIFY2(legiblePixels(icon, panel) >= size * size / 8,
                     qPrintable(QStringLiteral("%1 px: %2 legible pixels")
                                    .arg(size)
                                    .arg(legiblePixels(icon, panel))));
        }
    }

    // StatusNotifier hosts draw an installed themed icon in their own panel's colours.
    void trayIconNamesTheInstalledIcon_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("published");
        QTest::newRow("nothing installed") << QStringList() << QString();
        QTest::newRow("app icon") << QStringList{QStringLiteral("skylet")}
                                  << QStringLiteral("skylet");
        QTest::newRow("monochrome preferred")
            << QStringList{QStringLiteral("skylet"), QStringLiteral("skylet-symbolic")}
            << QStringLiteral("skylet-symbolic");
    }
    void trayIconNamesTheInstalledIcon() {
        QFETCH(QStringList, installed);
        QFETCH(QString, published);
        const InstalledIcons icons(installed);
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        TestDesktop desktop;
        SkyletApp app(harness.services(), desktop.make(true));
        QCOMPARE(app.statusIcon().name(), published);
        // Hosts without the theme, and XEmbed trays, draw the pixmaps.
        QCOMPARE(image(app.statusIcon()), symbolImage(QStringLiteral("MenuBarCloud")));

        app.show();
        QCOMPARE(app.trayIcon()->icon().name(), published);
        // The themed icon cannot show a failed check: then only the warning's pixmaps go out.
        QTRY_VERIFY_WITH_TIMEOUT(app.state().auth().is(AuthState::Kind::failed), 20000);
        QCOMPARE(app.trayIcon()->icon().name(), QString());
        QCOMPARE(image(app.trayIcon()->icon()),
                 symbolImage(QStringLiteral("exclamationmark.icloud")));
    }
};

QTEST_MAIN(TestSkyletApp)
#include "tst_skyletapp.moc"
