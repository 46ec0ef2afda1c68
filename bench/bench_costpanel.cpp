// The spend-history panel: first paint once the data has arrived.
#include "WaitFor.h"
#include "models/AppState.h"
#include "support/AppStateHarness.h"
#include "support/CostPages.h"
#include "views/spend/CostHistoryView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int services = 150;
constexpr int days = 15; // the 14 complete days and today

const QDateTime midJanuary(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC);

// The daily query's answer for a large account: every service on every day with the ten
// decimals the tool writes, spend drifting from day to day so there are movers, and "Tax".
QByteArray dailyPage() {
    QList<test::CostPeriod> periods;
    for (int d = 0; d < days; ++d) {
        test::CostPeriod period{midJanuary.date().addDays(d - 14).toString(Qt::ISODate), {}};
        for (int s = 0; s < services; ++s) {
            const QString name =
                s == 0 ? QStringLiteral("Tax") : QStringLiteral("Amazon Service %1").arg(s);
            const QString amount =
                QStringLiteral("%1.%2").arg((s * 7 + d * (s % 5)) % 97).arg(1234567891 + s * d);
            period.lines.push_back(test::line(name, amount));
        }
        periods.push_back(std::move(period));
    }
    return test::costPage(periods);
}

// A signed-in state over the fake tool whose every Cost Explorer answer is the large daily
// page. Its clock moves a second per reading, so each load is a new history to draw.
class SignedInState {
public:
    SignedInState() {
        QFile identity(QStringLiteral(SKYLET_FIXTURES "/get-caller-identity.json"));
        if (!identity.open(QIODevice::ReadOnly))
            qFatal("cannot read the identity fixture");
        harness.writeConfig("[default]\nregion = eu-west-1\n");
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"), identity.readAll());
        harness.aws.answer(QStringLiteral("ce-get-cost-and-usage"), dailyPage());

        AppState::Services services = harness.services();
        services.now = [ticks = std::make_shared<int>(0)] {
            return midJanuary.addSecs((*ticks)++);
        };
        state = std::make_unique<AppState>(std::move(services));
        state->bootstrap();
        waitFor(*state, &AppState::authChanged, [this] {
            return state->auth().is(AuthState::Kind::signedIn) ||
                   state->auth().is(AuthState::Kind::failed);
        });
        if (!state->auth().is(AuthState::Kind::signedIn))
            qFatal("the fake sign-in failed");
        waitFor(*state, &AppState::costsTaskChanged, [this] { return !state->isLoadingCosts(); });
    }

    AppStateHarness harness;
    std::unique_ptr<AppState> state;
};

// From the moment a loaded history reaches the state to the first painted frame of the open
// panel: the body built from it, laid out and painted. The tool run before is not counted.
void BM_CostPanelFirstPaint(benchmark::State& st) {
    const SignedInState signedIn;
    AppState& state = *signedIn.state;
    QElapsedTimer sinceArrival;
    // Connected before the panel's own handler, so the clock starts as the data arrives.
    QObject::connect(&state, &AppState::costHistoryChanged, &state,
                     [&sinceArrival] { sinceArrival.start(); });
    CostHistoryView panel(state);
    panel.resize(400, 420);
    panel.show();
    state.setCostHistoryOpen(true);
    benchmark::DoNotOptimize(panel.grab());

    for (auto _ : st) {
        state.loadCostHistory(true);
        waitFor(state, &AppState::costHistoryTaskChanged,
                [&state] { return !state.isLoadingCostHistory(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        benchmark::DoNotOptimize(panel.grab());
        st.SetIterationTime(double(sinceArrival.nsecsElapsed()) / 1e9);
    }
    if (!panel.body() || state.costHistory()->movers.size() != CostHistory::maxMovers)
        st.SkipWithError("the panel did not draw the history");
    st.counters["services"] = services;
    st.counters["days"] = days;
}
BENCHMARK(BM_CostPanelFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
