#include "app/SkyletApp.h"
#include "platform/Icons.h"
#include "support/ViewHarness.h"
#include "views/common/WindowPlaceholder.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTest>

namespace {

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
    return image(Icons::symbol(name, QGuiApplication::palette().color(QPalette::WindowText)));
}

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
    void cleanup() { test::drainRuns(); }

    void equalTargetsShareOneWindow_data() { addKinds(); }
    void equalTargetsShareOneWindow() {
        QFETCH(QString, kind);
        QFETCH(QString, targetTitle);
        ViewHarness harness;
        SkyletApp app(harness.services());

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
        SkyletApp app(harness.services());

        QPointer<QWidget> closed = open(app, kind, QStringLiteral("eu-west-1"));
        QVERIFY(closed->close());
        QTRY_VERIFY(closed.isNull());
        QWidget* reopened = open(app, kind, QStringLiteral("eu-west-1"));
        QVERIFY(reopened->isVisible());
    }

    void windowWithoutTargetSaysHowToOpenOne_data() { addKinds(); }
    void windowWithoutTargetSaysHowToOpenOne() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(QString, placeholder);
        ViewHarness harness;
        SkyletApp app(harness.services());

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
            harness.services(toolFound ? std::optional(FakeAws::executable()) : std::nullopt));
        QCOMPARE(image(app.trayIcon().icon()), symbolImage(QStringLiteral("MenuBarCloud")));

        // The check starts with the app, not with the first look at the panel.
        app.show();
        QTRY_VERIFY_WITH_TIMEOUT(!app.state().auth().is(AuthState::Kind::unknown) &&
                                     !app.state().auth().is(AuthState::Kind::checking),
                                 20000);
        QCOMPARE(image(app.trayIcon().icon()), symbolImage(symbol));
    }

    void warningGoesOnceTheCheckPasses() {
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        SkyletApp app(harness.services());
        app.show();
        QTRY_COMPARE_WITH_TIMEOUT(image(app.trayIcon().icon()),
                                  symbolImage(QStringLiteral("exclamationmark.icloud")), 20000);

        QFile identity(QStringLiteral(SKYLET_FIXTURES "/get-caller-identity.json"));
        QVERIFY(identity.open(QIODevice::ReadOnly));
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), identity.readAll());
        app.state().checkAuth();
        // The plain cloud is back as soon as the new check starts, and stays once it passes.
        QCOMPARE(image(app.trayIcon().icon()), symbolImage(QStringLiteral("MenuBarCloud")));
        QTRY_VERIFY_WITH_TIMEOUT(app.state().auth().is(AuthState::Kind::signedIn), 20000);
        QCOMPARE(image(app.trayIcon().icon()), symbolImage(QStringLiteral("MenuBarCloud")));
    }
};

QTEST_MAIN(TestSkyletApp)
#include "tst_skyletapp.moc"
