/*
 * Drives a PopoverView built over a harness-made AppState and checks its layout, its three-segment
 * tab switch, how that switch works with the state's cost-history flag, and that showing the panel
 * starts start-up. The helpers treat the checkable QToolButton children as the tab segments,
 * ordered by their x position. They look up a segment by its exact text and read the class name of
 * the QStackedWidget's current page to tell which content is on screen. Each test builds its own
 * ViewHarness, state and popover, and cleanup drains runs after every test function.
 */
#include "models/AppState.h"
#include "support/ViewHarness.h"
#include "views/panel/FooterView.h"
#include "views/panel/HeaderView.h"
#include "views/panel/PopoverView.h"

#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// The segments of the tab switch, left to right.
QList<QToolButton*> segments(const PopoverView& popover) {
    // Only checkable tool buttons count as segments, so any other QToolButton in the popover is
    // skipped.
    QList<QToolButton*> result;
    for (auto* button : popover.findChildren<QToolButton*>())
        if (button->isCheckable())
            result << button;
    // findChildren follows the object tree, not the screen, so the buttons are sorted by x. If the
    // popover was never shown, several buttons can share an x, and stable_sort then keeps the
    // order findChildren gave.
    std::ranges::stable_sort(result, {}, [](const QWidget* button) { return button->x(); });
    return result;
}

// Exact, case-sensitive match on the button text; returns nullptr when no segment carries that
// title.
QToolButton* segment(const PopoverView& popover, const QString& title) {
    for (auto* button : segments(popover))
        if (button->text() == title)
            return button;
    return nullptr;
}

// The object name of the content page on screen; pages are named after the views they hold.
QString shownContent(const PopoverView& popover) {
    // Returns the class name of the current page, so a page is identified by its type. This needs
    // a QStackedWidget in the popover with a current widget.
    return QString::fromLatin1(
        popover.findChild<QStackedWidget*>()->currentWidget()->metaObject()->className());
}

} // namespace

// Each slot keeps its harness, state and popover on the stack, so no widget outlives its test.
class TestPopoverView final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and after each data row, so a run started by one test cannot
    // carry into the next.
    void cleanup() { test::drainRuns(); }

    void stacksHeaderTabsContentAndFooter() {
        ViewHarness harness;
        const auto state = harness.makeState();
        PopoverView popover(*state);
        popover.show();
        // Showing must give the panel exactly 400×560; the geometry checks below are relative to
        // that size.
        QCOMPARE(popover.size(), QSize(400, 560));

        const auto* header = popover.findChild<HeaderView*>();
        const auto* footer = popover.findChild<FooterView*>();
        const auto* content = popover.findChild<QStackedWidget*>();
        QVERIFY(header->isVisible() && footer->isVisible() && content->isVisible());
        // The tab switch sits between the header and the content: the first segment's origin,
        // mapped into popover coordinates, must lie below the header's bottom edge and above the
        // content's top.
        QVERIFY(header->geometry().bottom() <
                segments(popover).first()->mapTo(&popover, QPoint()).y());
        QVERIFY(content->geometry().top() >
                segments(popover).first()->mapTo(&popover, QPoint()).y());
        // QRect::bottom is top + height - 1, so a footer flush with the lower edge of a 560-high
        // panel has bottom 559.
        QCOMPARE(footer->geometry().bottom(), popover.height() - 1);
        QCOMPARE(footer->width(), popover.width());
        // The content takes whatever the other parts leave.
        QCOMPARE(content->geometry().bottom() + 1, footer->geometry().top());

        // Segment texts, read left to right, must be exactly these three; any extra checkable
        // QToolButton in the popover would lengthen the list.
        QStringList titles;
        for (const auto* button : segments(popover))
            titles << button->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("Overview"), QStringLiteral("Run"),
                                      QStringLiteral("History")}));
        // A fresh panel opens on Overview, whose page is ResourcesView.
        QVERIFY(segment(popover, QStringLiteral("Overview"))->isChecked());
        QCOMPARE(shownContent(popover), QStringLiteral("ResourcesView"));
        // Called last, so the state settles before the popover and state are destroyed at scope
        // end.
        view::settle(*state);
    }

    // The identity check answers with exit 255 and "expired", so start-up ends with authentication
    // failed.
    void showingThePanelStartsTheStartUp() {
        ViewHarness harness;
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), {}, 255, "expired\n");
        const auto state = harness.makeState();
        PopoverView popover(*state);
        // Building the panel alone must not start anything; only show does.
        QVERIFY(!state->located());
        popover.show();
        QTRY_VERIFY_WITH_TIMEOUT(state->auth().is(AuthState::Kind::failed), 20000);
        // Exactly one identity check, so showing started start-up once.
        QCOMPARE(harness.identityChecks(), 1);
    }

    // spendOpen is the cost-history flag before the click and spendOpenAfter the flag after it;
    // content is the page class expected afterwards. Clicking any tab other than the already
    // checked Overview closes the cost history, while clicking Overview again leaves it open over
    // the content.
    void clickingATab_data() {
        QTest::addColumn<bool>("spendOpen");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<bool>("spendOpenAfter");
        QTest::addColumn<QString>("content");

        QTest::newRow("another tab")
            << false << QStringLiteral("Run") << false << QStringLiteral("CommandRunnerView");
        QTest::newRow("another tab closes the spend history")
            << true << QStringLiteral("Run") << false << QStringLiteral("CommandRunnerView");
        QTest::newRow("history tab closes the spend history")
            << true << QStringLiteral("History") << false << QStringLiteral("HistoryView");
        QTest::newRow("the selected tab keeps the spend history")
            << true << QStringLiteral("Overview") << true << QStringLiteral("CostHistoryView");
    }
    void clickingATab() {
        QFETCH(bool, spendOpen);
        QFETCH(QString, clicked);
        QFETCH(bool, spendOpenAfter);
        QFETCH(QString, content);

        ViewHarness harness;
        const auto state = harness.makeState();
        PopoverView popover(*state);
        popover.show();
        // Set after show, so the popover has to react to the change rather than read the flag at
        // construction.
        state->setCostHistoryOpen(spendOpen);
        // With the flag set, CostHistoryView covers Overview's ResourcesView.
        QCOMPARE(shownContent(popover),
                 spendOpen ? QStringLiteral("CostHistoryView") : QStringLiteral("ResourcesView"));

        QTest::mouseClick(segment(popover, clicked), Qt::LeftButton);
        QCOMPARE(state->costHistoryOpen(), spendOpenAfter);
        QCOMPARE(shownContent(popover), content);
        QVERIFY(segment(popover, clicked)->isChecked());
        // tabNamed maps a title to its Tab; dereferencing is fine here because every title in the
        // data rows maps to a tab.
        QCOMPARE(popover.tab(), *PopoverView::tabNamed(clicked));
        view::settle(*state);
    }

    // The cost history covers the History tab without unchecking it, and closing it gives the
    // History page back.
    void spendHistoryCoversTheTabWithoutChangingIt() {
        ViewHarness harness;
        const auto state = harness.makeState();
        PopoverView popover(*state);
        popover.show();
        QTest::mouseClick(segment(popover, QStringLiteral("History")), Qt::LeftButton);

        state->setCostHistoryOpen(true);
        QCOMPARE(shownContent(popover), QStringLiteral("CostHistoryView"));
        QVERIFY(segment(popover, QStringLiteral("History"))->isChecked());
        state->setCostHistoryOpen(false);
        QCOMPARE(shownContent(popover), QStringLiteral("HistoryView"));
        view::settle(*state);
    }

    // Choosing Run in one panel must not carry into a second panel over the same state, so the
    // selected tab belongs to each panel.
    void everyNewPanelStartsOnOverview() {
        ViewHarness harness;
        const auto state = harness.makeState();
        {
            // The inner scope destroys the first panel before the second one is built; the first
            // panel is never shown.
            PopoverView first(*state);
            QTest::mouseClick(segment(first, QStringLiteral("Run")), Qt::LeftButton);
            QCOMPARE(first.tab(), PopoverView::Tab::runner);
        }
        PopoverView second(*state);
        QCOMPARE(second.tab(), PopoverView::Tab::resources);
        QVERIFY(segment(second, QStringLiteral("Overview"))->isChecked());
    }

    void tabsAreNamedByTheirTitles() {
        // rawValue gives each tab's title and tabNamed must map it back. Lookup is by exact title,
        // so lower-case "overview" and the enum name "resources" both give nullopt.
        for (const auto tab : PopoverView::allTabs)
            QCOMPARE(PopoverView::tabNamed(PopoverView::rawValue(tab)), tab);
        QCOMPARE(PopoverView::tabNamed(u"overview"), std::nullopt);
        QCOMPARE(PopoverView::tabNamed(u"resources"), std::nullopt);
    }
};

QTEST_MAIN(TestPopoverView)
#include "tst_popoverview.moc"
