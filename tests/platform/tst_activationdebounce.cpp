/*
 * Checks that ActivationDebounce swallows one activation that comes less than 400 ms after
 * panelHidItself. The rule gets a clock lambda that returns the test's m_now, so each case moves
 * time forward by hand. init resets that clock before every test. Each test builds a fresh rule,
 * calls panelHidItself, advances m_now, then asks swallows.
 */
#include "platform/ActivationDebounce.h"

#include <QTest>

using namespace std::chrono_literals;

class TestActivationDebounce final : public QObject {
    Q_OBJECT

    std::chrono::steady_clock::time_point m_now{};
    // The clock captures this, so swallows reads whatever m_now holds at the moment it is asked,
    // not its value when the rule was built.
    ActivationDebounce debounce() {
        return ActivationDebounce([this] { return m_now; });
    }

private Q_SLOTS:
    // Runs before each test, so every case starts from the same clock value whatever earlier cases
    // added to it.
    void init() { m_now = std::chrono::steady_clock::time_point(1h); }

    void activationAfterTheHide_data() {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("swallowed");
        QTest::newRow("same moment") << 0 << true;
        QTest::newRow("focus loss, then the click") << 120 << true;
        QTest::newRow("just inside") << 399 << true;
        // The window is half-open: 399 ms after the hide still swallows, while exactly 400 ms does
        // not.
        QTest::newRow("at the limit") << 400 << false;
        QTest::newRow("a later click") << 1500 << false;
    }
    void activationAfterTheHide() {
        QFETCH(int, afterMs);
        QFETCH(bool, swallowed);
        ActivationDebounce rule = debounce();
        rule.panelHidItself();
        m_now += std::chrono::milliseconds(afterMs);
        QCOMPARE(rule.swallows(), swallowed);
    }

    void nothingIsSwallowedWithoutAHide() {
        ActivationDebounce rule = debounce();
        QVERIFY(!rule.swallows());
        m_now += 10ms;
        QVERIFY(!rule.swallows());
    }

    // The hide pairs with one click only: the user's next click opens the panel again.
    void onlyTheFirstActivationIsSwallowed() {
        ActivationDebounce rule = debounce();
        rule.panelHidItself();
        m_now += 50ms;
        QVERIFY(rule.swallows());
        // At 150 ms the click would still fall inside the 400 ms window, so the false here can
        // only come from the hide having been used up by the first click.
        m_now += 100ms;
        QVERIFY(!rule.swallows());
    }

    // A hide long past does not swallow a click that comes right after another one.
    void aLateActivationClearsTheHide() {
        ActivationDebounce rule = debounce();
        rule.panelHidItself();
        m_now += 2s;
        QVERIFY(!rule.swallows());
        m_now += 10ms;
        QVERIFY(!rule.swallows());
    }

    // A second hide restarts the window: 100 ms after it is inside, although 1100 ms have passed
    // since the first hide.
    void theLatestHideCounts() {
        ActivationDebounce rule = debounce();
        rule.panelHidItself();
        m_now += 1s;
        rule.panelHidItself();
        m_now += 100ms;
        QVERIFY(rule.swallows());
    }
};

// Runs without a GUI application, since only the clock and the rule take part.
QTEST_GUILESS_MAIN(TestActivationDebounce)
#include "tst_activationdebounce.moc"
