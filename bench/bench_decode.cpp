/*
 * Measures JSON::decode on a describe-instances answer of 10,000 instances and compares it with
 * Python's json.loads. The structs name, in jsonFields, the JSON key each member is read from,
 * nesting from DescribeInstances through Reservation and Instance to Tag, State and Placement.
 * document() builds the input once from a fixture. The two decode benchmarks differ only in the
 * buffer's spare capacity. The Python benchmark writes the same bytes to a temporary file and
 * reports the time Python measured itself.
 */
#include "core/JSONDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

namespace {

constexpr int instanceCount = 10'000;

// What a resource list reads from describe-instances.
struct Tag {
    QString key;
    QString value;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Key", &Tag::key), JSON::field("Value", &Tag::value)};
};

struct State {
    std::int32_t code = 0;
    QString name;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Code", &State::code), JSON::field("Name", &State::name)};
};

struct Placement {
    std::optional<QString> availabilityZone;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("AvailabilityZone", &Placement::availabilityZone)};
};

// Only these keys are named; the other fields each instance carries in the document are not.
struct Instance {
    QString instanceId;
    std::optional<QString> instanceType;
    State state;
    std::optional<QList<Tag>> tags;
    std::optional<QString> privateIpAddress;
    std::optional<QString> publicIpAddress;
    std::optional<QString> launchTime;
    std::optional<Placement> placement;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("InstanceId", &Instance::instanceId),
                   JSON::field("InstanceType", &Instance::instanceType),
                   JSON::field("State", &Instance::state),
                   JSON::field("Tags", &Instance::tags),
                   JSON::field("PrivateIpAddress", &Instance::privateIpAddress),
                   JSON::field("PublicIpAddress", &Instance::publicIpAddress),
                   JSON::field("LaunchTime", &Instance::launchTime),
                   JSON::field("Placement", &Instance::placement)};
};

struct Reservation {
    QList<Instance> instances;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Instances", &Reservation::instances)};
};

struct DescribeInstances {
    QList<Reservation> reservations;
    // document() writes only Reservations, so NextToken is absent from the input.
    std::optional<QString> nextToken;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Reservations", &DescribeInstances::reservations),
                   JSON::field("NextToken", &DescribeInstances::nextToken)};
};

// 10,000 copies of the fixture's first instance with their own ids, addresses and names, ten
// to a reservation, indented as the tool prints it.
const QByteArray& document() {
    // The lambda runs on the first call only, and the decode benchmarks call document() before
    // their loops, so the build is never timed.
    static const QByteArray json = [] {
        // The path is resolved from this source file's directory, so the fixture is found whatever
        // the working directory is.
        QFile file(QFileInfo(QString::fromUtf8(__FILE__))
                       .dir()
                       .filePath(QStringLiteral("../tests/fixtures/describe-instances.json")));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the describe-instances fixture");
        const QJsonObject fixture = QJsonDocument::fromJson(file.readAll()).object();
        // The first instance of the first reservation serves as the template for every copy.
        const QJsonObject model = fixture.value(u"Reservations")[0][u"Instances"][0].toObject();
        QJsonArray reservations;
        QJsonArray instances;
        for (int i = 0; i < instanceCount; ++i) {
            QJsonObject instance = model;
            // The id is i in hex padded to 17 digits: i = 255 gives "i-000000000000000ff".
            instance[u"InstanceId"] = QStringLiteral("i-%1").arg(i, 17, 16, QLatin1Char('0'));
            instance[u"PrivateIpAddress"] =
                QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
            instance[u"Tags"] = QJsonArray{
                QJsonObject{{QStringLiteral("Key"), QStringLiteral("Name")},
                            {QStringLiteral("Value"), QStringLiteral("server-%1").arg(i)}}};
            instances.append(instance);
            // A reservation closes every ten instances; 10,000 divides evenly, so 1,000
            // reservations and none left over. Each id carries the i of its last instance.
            if (instances.size() == 10) {
                reservations.append(
                    QJsonObject{{QStringLiteral("Groups"), QJsonArray()},
                                {QStringLiteral("Instances"), instances},
                                {QStringLiteral("OwnerId"), QStringLiteral("111111111111")},
                                {QStringLiteral("ReservationId"),
                                 QStringLiteral("r-%1").arg(i, 17, 16, QLatin1Char('0'))}});
                instances = QJsonArray();
            }
        }
        // Indented output adds the whitespace and newlines a printed answer has, and the parser
        // must skip them.
        return QJsonDocument(QJsonObject{{QStringLiteral("Reservations"), reservations}})
            .toJson(QJsonDocument::Indented);
    }();
    return json;
}

void decodeInto(benchmark::State& state, const QByteArray& json) {
    for (auto _ : state) {
        const auto decoded = JSON::decode<DescribeInstances>(json);
        benchmark::DoNotOptimize(decoded.reservations.constData());
        // 1,000 reservations times 10 must give 10,000; only the reservation count is checked.
        if (decoded.reservations.size() * 10 != instanceCount) {
            state.SkipWithError("decoded the wrong number of reservations");
            return;
        }
    }
    // Bytes per iteration let the library report throughput.
    state.SetBytesProcessed(state.iterations() * json.size());
    state.counters["MB"] = double(json.size()) / 1e6;
}

// As the process layer hands it over: room after the end, parsed in place.
void BM_DecodeDescribeInstances(benchmark::State& state) {
    QByteArray json;
    // Reserving before the append leaves at least 64 bytes of capacity past the data.
    json.reserve(document().size() + 64);
    json.append(document());
    decodeInto(state, json);
}
BENCHMARK(BM_DecodeDescribeInstances)->Unit(benchmark::kMillisecond);

// A buffer without room, which simdjson copies first.
void BM_DecodeDescribeInstancesCopied(benchmark::State& state) {
    QByteArray json = document();
    // squeeze releases capacity beyond the data's size.
    json.squeeze();
    decodeInto(state, json);
}
BENCHMARK(BM_DecodeDescribeInstancesCopied)->Unit(benchmark::kMillisecond);

// Python's json.loads on the same bytes, timed inside Python so start-up and reading the file
// do not count: the yardstick for the decoder.
void BM_PythonJsonLoads(benchmark::State& state) {
    QTemporaryFile file;
    // The flush lets Python read every byte while the file is still open and therefore not yet
    // removed.
    if (!file.open() || file.write(document()) != document().size() || !file.flush()) {
        state.SkipWithError("cannot write the document");
        return;
    }
    // Python prints the perf_counter difference in seconds around json.loads alone, after the file
    // is read.
    const QStringList arguments{
        QStringLiteral("-c"),
        QStringLiteral("import json,sys,time; d=open(sys.argv[1]).read(); t=time.perf_counter(); "
                       "json.loads(d); print(time.perf_counter()-t)"),
        file.fileName()};
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("python3"), arguments);
        bool parsed = false;
        double seconds = 0;
        // There is no time limit; a failed run, a non-zero exit or unparseable output leaves
        // parsed false and skips the benchmark.
        if (python.waitForFinished(-1) && python.exitCode() == 0)
            seconds = python.readAllStandardOutput().trimmed().toDouble(&parsed);
        if (!parsed) {
            state.SkipWithError("python3 did not report a time");
            return;
        }
        // With UseManualTime the reported time is Python's own, excluding process start.
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * document().size());
    state.counters["MB"] = double(document().size()) / 1e6;
}
// Five iterations are fixed because each one launches a Python process.
BENCHMARK(BM_PythonJsonLoads)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
