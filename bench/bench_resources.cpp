/*
 * Measures how long it takes to turn a tool answer into resource rows, for 5,000 EC2 instances and
 * 2,000 Lambda functions. Each answer is built once from a test fixture and kept in a
 * function-local static, so building it is never timed. Each iteration decodes the bytes and maps
 * the result to rows. The row count is checked on every pass. Throughput is reported in rows, and
 * the answer's size in MB.
 */
#include "core/JSONDecoder.h"
#include "services/EC2.h"
#include "services/Lambda.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

constexpr int instanceCount = 5'000;
constexpr int functionCount = 2'000;

QJsonObject fixture(const char* path) {
    // The path is resolved against this source file's folder at build time, so the fixtures are
    // found whatever the working directory.
    QFile file(QFileInfo(QString::fromUtf8(__FILE__))
                   .dir()
                   .filePath(QStringLiteral("../tests/fixtures/") + QString::fromUtf8(path)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the fixture %s", path);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The answer as the process layer hands it over: with room after the end, so it parses in place.
QByteArray padded(const QJsonObject& answer) {
    const QByteArray text = QJsonDocument(answer).toJson(QJsonDocument::Indented);
    QByteArray json;
    json.reserve(text.size() + 64);
    json.append(text);
    return json;
}

// The mixed fixture's instances cycled to 5,000, each with its own id, address and name (one in
// seven without a Name tag), ten to a reservation.
const QByteArray& describeInstances() {
    // Built on the first call only and shared by every iteration that follows.
    static const QByteArray json = [] {
        QJsonArray models;
        for (const auto reservation :
             fixture("ec2/describe-instances-mixed.json")[u"Reservations"].toArray())
            for (const auto instance : reservation[u"Instances"].toArray())
                models.append(instance);
        QJsonArray reservations;
        QJsonArray instances;
        for (int i = 0; i < instanceCount; ++i) {
            QJsonObject instance = models[i % models.size()].toObject();
            // The index is written as 17 zero-padded hex digits, so i = 255 gives
            // "i-000000000000000ff".
            instance[u"InstanceId"] = QStringLiteral("i-%1").arg(i, 17, 16, QLatin1Char('0'));
            instance[u"PrivateIpAddress"] =
                QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
            QJsonArray tags{QJsonObject{{QStringLiteral("Key"), QStringLiteral("Environment")},
                                        {QStringLiteral("Value"), QStringLiteral("prod")}}};
            // Indices 0, 7, 14 and so on keep only the Environment tag. The Name value carries a
            // space on each side.
            if (i % 7 != 0)
                tags.append(
                    QJsonObject{{QStringLiteral("Key"), QStringLiteral("Name")},
                                {QStringLiteral("Value"), QStringLiteral(" server-%1 ").arg(i)}});
            instance[u"Tags"] = tags;
            instances.append(instance);
            // 5,000 is a multiple of ten, so no instances are left over after the loop. Each
            // reservation id uses the index of its last instance, so i = 9 gives
            // "r-00000000000000009".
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
        return padded(QJsonObject{{QStringLiteral("Reservations"), reservations}});
    }();
    return json;
}

// The fixture's functions cycled to 2,000 under shuffled names, so the sort has work to do.
const QByteArray& listFunctions() {
    static const QByteArray json = [] {
        const QJsonArray models = fixture("lambda/list-functions.json")[u"Functions"].toArray();
        QJsonArray functions;
        for (int i = 0; i < functionCount; ++i) {
            QJsonObject function = models[i % models.size()].toObject();
            // 7919 is prime, so the names run through every number in a scrambled order.
            const int n = (i * 7919) % functionCount;
            function[u"FunctionName"] =
                QStringLiteral("%1-handler-%2").arg(n % 3 ? u"orders" : u"Billing").arg(n);
            functions.append(function);
        }
        return padded(QJsonObject{{QStringLiteral("Functions"), functions}});
    }();
    return json;
}

void BM_ResourceRowsFromEC2Instances(benchmark::State& state) {
    const QByteArray& json = describeInstances();
    for (auto _ : state) {
        const QList<Resource> rows =
            EC2Provider::resources(JSON::decode<EC2Provider::Response>(json));
        // Keeps the rows observable, so the mapping cannot be optimised away.
        benchmark::DoNotOptimize(rows.constData());
        // A wrong count ends the benchmark at once, and no further iterations run.
        if (rows.size() != instanceCount) {
            state.SkipWithError("mapped the wrong number of instances");
            return;
        }
    }
    // Items are iterations times rows, so the report reads as rows per second.
    state.SetItemsProcessed(state.iterations() * instanceCount);
    state.counters["MB"] = double(json.size()) / 1e6;
}
BENCHMARK(BM_ResourceRowsFromEC2Instances)->Unit(benchmark::kMillisecond);

void BM_ResourceRowsFromLambdaFunctions(benchmark::State& state) {
    const QByteArray& json = listFunctions();
    for (auto _ : state) {
        const QList<Resource> rows =
            LambdaProvider::resources(JSON::decode<LambdaProvider::Response>(json));
        benchmark::DoNotOptimize(rows.constData());
        if (rows.size() != functionCount) {
            state.SkipWithError("mapped the wrong number of functions");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * functionCount);
    state.counters["MB"] = double(json.size()) / 1e6;
}
BENCHMARK(BM_ResourceRowsFromLambdaFunctions)->Unit(benchmark::kMillisecond);

} // namespace
