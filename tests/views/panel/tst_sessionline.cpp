/*
 * Checks SessionLine, the header line that shows how long the sign-in session has left. Each data
 * row writes an aws config with an SSO session and, unless minutesLeft is negative, a token cache
 * file expiring that many minutes after a fixed start. An SsoSessionClock is built with a time
 * function that always returns that start and with the temporary cache directory. The clock is
 * attached to the SessionLine found in a PopoverView, the state is booted to signed-in, and the
 * test then checks the shown text, the warning colour, and that detaching the clock hides the
 * line.
 */
#include "models/SsoSessionClock.h"
#include "platform/Typography.h"
#include "support/ViewHarness.h"
#include "views/panel/PopoverView.h"
#include "views/panel/SessionLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QByteArray identity = "{\"UserId\":\"AROA:me\",\"Account\":\"123456789012\",\"Arn\":\"arn:"
                            "aws:sts::123456789012:assumed-role/Admin/me\"}";

// Fixed instant the clock reports as now, so expiry times in the cache give exact minute counts.
const QDateTime start = QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);

} // namespace

// The header's line on the time the sign-in session has left.
class TestSessionLine final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { test::drainRuns(); }

    void showsTheTimeLeftInTheIdentityBlock_data() {
        // A negative value means no token file is written, so there is no session to report.
        QTest::addColumn<int>("minutesLeft"); // negative: no cache file
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warning");

        // 192 minutes reads as 3 h 12 min in normal ink; 9 minutes reads in minutes only and is
        // drawn as a warning.
        QTest::newRow("hours") << 192 << QStringLiteral("Session ends in 3 h 12 min") << false;
        QTest::newRow("minutes") << 9 << QStringLiteral("Session ends in 9 min") << true;
        QTest::newRow("no session") << -1 << QString() << false;
    }
    void showsTheTimeLeftInTheIdentityBlock() {
        QFETCH(int, minutesLeft);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        ViewHarness harness;
        harness.writeConfig("[default]\nregion = eu-west-1\nsso_session = corp\n"
                            "[sso-session corp]\nsso_start_url = https://x.awsapps.com/start\n");
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), identity);
        harness.aws.answer(QStringLiteral("ec2-describe-instances"), "{\"Reservations\":[]}");
        harness.aws.answer(QStringLiteral("ce-get-cost-and-usage"), "{\"ResultsByTime\":[]}");
        QTemporaryDir cache;
        if (minutesLeft >= 0) {
            // The token file goes straight into the temporary directory that is later given to the
            // clock as its cache path.
            QFile token(
                cache.filePath(QStringLiteral("ee0bfd2552fbd840c02cc48b6e823320543c450f.json")));
            QVERIFY(token.open(QIODevice::WriteOnly));
            // expiresAt is start plus minutesLeft minutes in ISO form; for the "minutes" row that
            // is start + 540 s.
            token.write("{\"accessToken\":\"secret\",\"expiresAt\":\"" +
                        start.addSecs(minutesLeft * 60).toString(Qt::ISODate).toUtf8() + "\"}");
        }
        auto state = harness.makeState();
        PopoverView panel(*state);
        // Because the time function always returns start, the time left is exactly minutesLeft and
        // cannot drift while the test runs.
        SsoSessionClock clock(*state, {[] { return start; }, cache.path(), {}});
        clock.start();
        auto* line = panel.findChild<SessionLine*>();
        QVERIFY(line);
        // The panel builds its own SessionLine; the test finds it and gives it this clock.
        line->setClock(&clock);
        panel.show();
        // bootstrap returns a task that is awaited here; the identity answer must leave the state
        // signed in.
        test::awaitTask(state->bootstrap());
        view::settle(*state);
        QVERIFY(state->auth().is(AuthState::Kind::signedIn));

        if (text.isEmpty()) {
            QVERIFY(!line->isVisible());
        } else {
            QVERIFY(view::visibleTexts(&panel).contains(text));
            const QColor ink = line->palette().color(QPalette::WindowText);
            // Warning rows must be drawn in Typography::orange, and other rows in any other
            // colour.
            QCOMPARE(ink == Typography::orange(), warning);
        }
        // An environment variable holds the window for four seconds for screenshots; it changes no
        // result.
        if (qEnvironmentVariableIsSet("SKYLET_HOLD_FOR_SCREENSHOT"))
            QTest::qWait(4000);
        // Once the clock is gone the line has nothing to say.
        line->setClock(nullptr);
        QVERIFY(!line->isVisible());
    }
};

QTEST_MAIN(TestSessionLine)
#include "tst_sessionline.moc"
