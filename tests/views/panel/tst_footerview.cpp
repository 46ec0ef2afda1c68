/*
 * Tests the footer's tool indicator and its Quit control against an AppState built by the harness.
 * The indicator test shows a 400-pixel footer and, only when the row says the search has run,
 * calls bootstrap and waits until the state has located the tool. It then checks the "AWS CLI not
 * found" text, the warning pixmap and the path label, whose drawn text is matched at both ends and
 * for the ellipsis. The quit test runs the application's own event loop and passes only when that
 * loop returns 0. cleanup drains the runs each test leaves behind.
 */
#include "models/AppState.h"
#include "platform/Typography.h"
#include "support/ViewHarness.h"
#include "views/panel/FooterView.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

using view::shows;

class TestFooterView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    // start and end are matched against the path as drawn, not as stored; at the 400-pixel width
    // only the last row's deep path is too wide, so its middle gives way to an ellipsis while
    // "/home/someone" and "awscli/bin/aws" stay readable.
    void toolIndicatorFollowsTheSearch_data() {
        QTest::addColumn<bool>("searched");
        QTest::addColumn<QString>("tool"); // empty: not installed
        QTest::addColumn<bool>("warns");
        QTest::addColumn<QString>("start"); // of the path as drawn; empty: no path shown
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("elided");

        // A tool is given here, but bootstrap never runs, so neither the warning nor the path may
        // show yet.
        QTest::newRow("search not finished")
            << false << QStringLiteral("/usr/bin/aws") << false << QString() << QString() << false;
        QTest::newRow("not installed")
            << true << QString() << true << QString() << QString() << false;
        QTest::newRow("found") << true << QStringLiteral("/usr/local/bin/aws") << false
                               << QStringLiteral("/usr/local/bin/aws")
                               << QStringLiteral("/usr/local/bin/aws") << false;
        QTest::newRow("found deep down")
            << true
            << QStringLiteral("/home/someone/.local/share/virtualenvs/cloud-tools-3.12/lib/"
                              "python3.12/site-packages/awscli/bin/aws")
            << false << QStringLiteral("/home/someone") << QStringLiteral("awscli/bin/aws") << true;
    }
    void toolIndicatorFollowsTheSearch() {
        QFETCH(bool, searched);
        QFETCH(QString, tool);
        QFETCH(bool, warns);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, elided);

        ViewHarness harness;
        // An empty tool column becomes nullopt, so the state has no tool to find and the search
        // ends in the warning.
        const auto state = harness.makeState(tool.isEmpty() ? std::nullopt : std::optional(tool));
        FooterView footer(*state);
        footer.setFixedWidth(400);
        footer.show();
        if (searched) {
            state->bootstrap();
            QTRY_VERIFY_WITH_TIMEOUT(state->located(), 20000);
        }

        QVERIFY(shows(&footer, QStringLiteral("Quit")));
        QCOMPARE(shows(&footer, QStringLiteral("AWS CLI not found")), warns);
        bool warningSymbol = false;
        // The warning symbol is any visible label carrying a pixmap; the loop keeps ORing, so a
        // single such label is enough.
        for (const auto* label : footer.findChildren<QLabel*>())
            warningSymbol = warningSymbol || (label->isVisible() && !label->pixmap().isNull());
        QCOMPARE(warningSymbol, warns);

        const auto* path = footer.findChild<ElidedLabel*>();
        // The path label is visible only in the rows that give a drawn start, which are the rows
        // where a tool was found.
        QCOMPARE(path->isVisible(), !start.isEmpty());
        if (start.isEmpty()) {
            // Settling is needed only when bootstrap started work, which is why the unsearched row
            // skips it.
            if (searched)
                view::settle(*state);
            return;
        }
        QCOMPARE(path->text(), tool);
        const QString drawn = path->displayedText();
        QVERIFY2(drawn.startsWith(start), qPrintable(drawn));
        QVERIFY2(drawn.endsWith(end), qPrintable(drawn));
        // U+2026 is the ellipsis, present only when the path had to be cut to fit.
        QCOMPARE(drawn.contains(QChar(0x2026)), elided);
        view::settle(*state);
    }

    // Quitting needs a running event loop, so this one runs the application's own.
    void quitEndsTheApplicationAtOnce_data() {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("button") << false;
        QTest::newRow("Ctrl+Q") << true;
    }
    void quitEndsTheApplicationAtOnce() {
        QFETCH(bool, byShortcut);
        ViewHarness harness;
        const auto state = harness.makeState();
        FooterView footer(*state);
        footer.show();
        // A window shortcut such as Ctrl+Q only reaches an active window, so the test waits for
        // activation before clicking.
        footer.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&footer));

        auto* quit = view::titled<QPushButton>(&footer, QStringLiteral("Quit"));
        QVERIFY(quit);
        // The zero-delay timer fires inside the loop that exec starts below, so the quit lands on
        // a running loop rather than before it.
        QTimer::singleShot(0, &footer, [&footer, quit, byShortcut] {
            if (byShortcut)
                QTest::keyClick(&footer, Qt::Key_Q, Qt::ControlModifier);
            else
                quit->click();
        });
        // Without a quit the loop would run forever; end it with a code the test rejects.
        QTimer guard;
        // A quit that does nothing leaves exec waiting; after 20 s the guard ends the loop with 1,
        // and the QCOMPARE against 0 fails.
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(20000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QTEST_MAIN(TestFooterView)
#include "tst_footerview.moc"
