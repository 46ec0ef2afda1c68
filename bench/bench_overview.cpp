// The Overview: first paint of a loaded section, the cost of one status change, and the memory
// the view holds for its rows.
#include "Fixture.h"
#include "Memory.h"
#include "WaitFor.h"
#include "models/AppState.h"
#include "support/AppStateHarness.h"
#include "support/CostPages.h"
#include "views/overview/ResourcesView.h"
#include "views/overview/SearchField.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// "ec2 describe-instances" for count instances in the full shape the tool prints: the mixed
// fixture's instances cycled, each with its own id, address and name, ten to a reservation.
// firstState overrides the state of the first instance, so two answers differ in one status.
QByteArray describeInstances(int count, const QString& firstState) {
    QJsonArray models;
    const QJsonObject mixed =
        QJsonDocument::fromJson(fixture(QStringLiteral("ec2/describe-instances-mixed.json")))
            .object();
    for (const auto reservation : mixed[u"Reservations"].toArray())
        for (const auto instance : reservation[u"Instances"].toArray())
            models.append(instance);
    QJsonArray reservations;
    QJsonArray instances;
    for (int i = 0; i < count; ++i) {
        QJsonObject instance = models[i % models.size()].toObject();
        instance[u"InstanceId"] = QStringLiteral("i-%1").arg(i, 17, 16, QLatin1Char('0'));
        instance[u"PrivateIpAddress"] = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
        instance[u"Tags"] =
            QJsonArray{QJsonObject{{QStringLiteral("Key"), QStringLiteral("Name")},
                                   {QStringLiteral("Value"), QStringLiteral("server-%1").arg(i)}}};
        if (i == 0)
            instance[u"State"] = QJsonObject{{QStringLiteral("Name"), firstState}};
        instances.append(instance);
        if (instances.size() == 10 || i + 1 == count) {
            reservations.append(QJsonObject{{QStringLiteral("Instances"), instances}});
            instances = QJsonArray();
        }
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("Reservations"), reservations}}).toJson();
}

bool settled(const AppState& state) {
    for (const ServiceKind kind : ResourcesView::liveKinds) {
        const SectionState section = state.section(kind);
        if (!section.loaded || section.isLoading)
            return false;
    }
    return true;
}

// A signed-in state over the fake tool whose EC2 section holds count instances, the other live
// kinds loaded empty and the month's spend in. Only one exists at a time: the fake tool is
// chosen through the environment.
class LoadedState {
    QTemporaryDir m_dir; // the two EC2 answers and the history; outlives the state

public:
    explicit LoadedState(int count) {
        harness.writeConfig("[default]\nregion = eu-west-1\n");
        harness.aws.answer(QStringLiteral("sts-get-caller-identity"),
                           fixture(QStringLiteral("get-caller-identity.json")));
        harness.aws.answer(QStringLiteral("rds-describe-db-instances"), R"({"DBInstances":[]})");
        harness.aws.answer(QStringLiteral("ecs-list-clusters"), R"({"clusterArns":[]})");
        harness.aws.answer(QStringLiteral("elbv2-describe-load-balancers"),
                           R"({"LoadBalancers":[]})");
        harness.aws.answer(
            QStringLiteral("ce-get-cost-and-usage"),
            test::costPage(
                {{QDate::currentDate().addMonths(-1).toString(QStringLiteral("yyyy-MM-01")),
                  {test::line(QStringLiteral("Amazon Elastic Compute Cloud - Compute"),
                              QStringLiteral("80"))}},
                 {QDate::currentDate().toString(QStringLiteral("yyyy-MM-01")),
                  {test::line(QStringLiteral("Amazon Elastic Compute Cloud - Compute"),
                              QStringLiteral("42.5")),
                   test::line(QStringLiteral("Amazon Simple Storage Service"),
                              QStringLiteral("3.1"))}}},
                {}, true));
        // Two answers that differ in the first instance's status; the answer file links to one.
        write(QStringLiteral("running.json"), describeInstances(count, QStringLiteral("running")));
        write(QStringLiteral("stopped.json"), describeInstances(count, QStringLiteral("stopped")));
        harness.aws.answer(QStringLiteral("ec2-describe-instances"), {});
        answerWith(QStringLiteral("running.json"));

        AppState::Services services = harness.services();
        services.historyURL = m_dir.filePath(QStringLiteral("history.json"));
        state = std::make_unique<AppState>(std::move(services));
        state->bootstrap();
        waitFor(*state, &AppState::authChanged, [this] {
            return state->auth().is(AuthState::Kind::signedIn) ||
                   state->auth().is(AuthState::Kind::failed);
        });
        if (!state->auth().is(AuthState::Kind::signedIn))
            qFatal("the fake sign-in failed");
        for (const ServiceKind kind : ResourcesView::liveKinds)
            if (!state->section(kind).loaded && !state->section(kind).isLoading)
                state->refresh(kind);
        waitFor(*state, &AppState::sectionChanged, [this] { return settled(*state); });
        waitFor(*state, &AppState::costsTaskChanged, [this] { return !state->isLoadingCosts(); });
        if (state->section(ServiceKind::ec2).resources.size() != count)
            qFatal("EC2 did not load");
    }

    // Points the fake's EC2 answer at one of the two prepared files.
    void answerWith(const QString& file) const {
        const QString target = answersDir().filePath(QStringLiteral("ec2-describe-instances.json"));
        QFile::remove(target);
        if (!QFile::link(m_dir.filePath(file), target))
            qFatal("cannot link the EC2 answer");
    }

    AppStateHarness harness;
    std::unique_ptr<AppState> state;

private:
    [[nodiscard]] static QDir answersDir() {
        return QDir(qEnvironmentVariable("FAKE_AWS_ANSWERS"));
    }
    void write(const QString& name, const QByteArray& content) const {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(name));
    }
};

// A shown Overview at the popover's size, painted once.
std::unique_ptr<ResourcesView> paintedOverview(AppState& state) {
    auto view = std::make_unique<ResourcesView>(state);
    view->resize(400, 480);
    view->show();
    benchmark::DoNotOptimize(view->grab());
    return view;
}

// (1) From a loaded section to the first painted frame of a new Overview.
void BM_OverviewFirstPaint(benchmark::State& st) {
    const LoadedState loaded(int(st.range(0)));
    for (auto _ : st) {
        auto view = paintedOverview(*loaded.state);
        st.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        st.ResumeTiming();
    }
    st.counters["resources"] = double(st.range(0));
}

// (2) A reload that changes one instance's status, through the fake tool: the run, decoding,
// every view following sectionChanged and the repaint of what is on screen.
void BM_OverviewReloadThroughTool(benchmark::State& st) {
    const LoadedState loaded(int(st.range(0)));
    const auto view = paintedOverview(*loaded.state);
    bool stopped = false;
    for (auto _ : st) {
        st.PauseTiming();
        stopped = !stopped;
        loaded.answerWith(stopped ? QStringLiteral("stopped.json")
                                  : QStringLiteral("running.json"));
        st.ResumeTiming();
        loaded.state->refresh(ServiceKind::ec2);
        waitFor(*loaded.state, &AppState::sectionChanged,
                [&] { return !loaded.state->section(ServiceKind::ec2).isLoading; });
        benchmark::DoNotOptimize(view->grab());
    }
    const auto first = loaded.state->section(ServiceKind::ec2).resources.first().status;
    if (first != (stopped ? ResourceStatus::stopped : ResourceStatus::running))
        st.SkipWithError("the reload did not change the status");
    st.counters["resources"] = double(st.range(0));
}

// (2) The view side alone: every view handling sectionChanged for the EC2 section (the list
// compares all rows against the section) and the repaint of what is on screen. Without a way
// to hand the state a new list, the section is the same each time, so the list finds no row
// to change; one changed row adds a single row repaint to this.
void BM_OverviewSectionChanged(benchmark::State& st) {
    const LoadedState loaded(int(st.range(0)));
    const auto view = paintedOverview(*loaded.state);
    for (auto _ : st) {
        Q_EMIT loaded.state->sectionChanged(ServiceKind::ec2);
        benchmark::DoNotOptimize(view->grab());
    }
    st.counters["resources"] = double(st.range(0));
}

// Search: one keystroke in the search field, through the filter of every section, the rows
// that come and go, and the layout the lists redo on the next turn of the event loop. The text
// is typed out to "server-1234" and erased again, so the matches go from all to one and back.
void BM_OverviewSearchKeystroke(benchmark::State& st) {
    const LoadedState loaded(int(st.range(0)));
    const auto view = paintedOverview(*loaded.state);
    view->openSearch();
    const QString word = QStringLiteral("server-1234");
    QStringList typed;
    for (qsizetype length = 1; length <= word.size(); ++length)
        typed << word.first(length);
    for (qsizetype length = word.size() - 1; length >= 0; --length)
        typed << word.first(length);
    qsizetype next = 0;
    for (auto _ : st) {
        view->searchField()->setText(typed[next]);
        next = (next + 1) % typed.size();
        QCoreApplication::processEvents();
    }
    st.counters["resources"] = double(st.range(0));
}

// Search: a repaint of the Overview whose every visible row has its matches marked.
void BM_OverviewSearchRepaint(benchmark::State& st) {
    const LoadedState loaded(int(st.range(0)));
    const auto view = paintedOverview(*loaded.state);
    view->openSearch();
    view->searchField()->setText(QStringLiteral("server 10.0"));
    QCoreApplication::processEvents();
    for (auto _ : st)
        benchmark::DoNotOptimize(view->grab());
    st.counters["resources"] = double(st.range(0));
}

// (3) What a painted Overview holds for its rows, over one whose sections are empty.
void BM_OverviewMemory(benchmark::State& st) {
    const auto held = [](int count) {
        const LoadedState loaded(count);
        QCoreApplication::processEvents();
        malloc_trim(0);
        const size_t heapBefore = bench::heapInUse();
        const size_t rssBefore = bench::residentBytes();
        const auto view = paintedOverview(*loaded.state);
        QCoreApplication::processEvents();
        return std::pair{double(bench::heapInUse()) - double(heapBefore),
                         double(bench::residentBytes()) - double(rssBefore)};
    };
    std::pair<double, double> empty;
    std::pair<double, double> full;
    for (auto _ : st) {
        empty = held(0);
        full = held(int(st.range(0)));
    }
    st.counters["resources"] = double(st.range(0));
    st.counters["heap_MB"] = full.first / 1e6;
    st.counters["heap_over_empty_MB"] = (full.first - empty.first) / 1e6;
    st.counters["rss_MB"] = full.second / 1e6;
    st.counters["rss_over_empty_MB"] = (full.second - empty.second) / 1e6;
}

} // namespace

BENCHMARK(BM_OverviewFirstPaint)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewReloadThroughTool)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewSectionChanged)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewSearchKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewSearchRepaint)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverviewMemory)->Arg(50)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
