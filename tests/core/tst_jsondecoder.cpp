/*
 * Tests JSON::decode, which fills plain structs from a JSON answer by reading each struct's static
 * jsonFields tuple of key and member-pointer pairs. The structs copy the shapes of command-line
 * tool answers, and fixture() loads sample answers from the fixtures directory. Most checks decode
 * the same bytes twice, once through JSON::decode and once through QJsonDocument, and compare the
 * two. Data-driven slots come in pairs: the _data method builds rows and the matching slot fetches
 * one row per run. Error rows go through failureOf, which turns a thrown DecodingError into its
 * description so that one slot can cover several target types.
 */
#include "core/JSONDecoder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstdint>
#include <optional>

namespace {

// The parts of describe-instances a resource list reads, declared as the tool documents them.
struct Tag {
    QString key;
    QString value;
    // A plain QString member is required: a missing key or a null value raises DecodingError, as
    // the errors rows show for InstanceId.
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Key", &Tag::key), JSON::field("Value", &Tag::value)};
};

struct InstanceState {
    // A 32-bit member: the errors rows expect a fraction, a string or a value outside the int32
    // range here to be rejected with the member's path.
    std::int32_t code = 0;
    QString name;
    static constexpr auto jsonFields = std::tuple{JSON::field("Code", &InstanceState::code),
                                                  JSON::field("Name", &InstanceState::name)};
};

struct Placement {
    QString availabilityZone;
    // Optional, so an absent key and a JSON null both leave it empty, while an empty string stays
    // present (see optionalFields_data).
    std::optional<QString> groupName;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("AvailabilityZone", &Placement::availabilityZone),
                   JSON::field("GroupName", &Placement::groupName)};
};

struct Instance {
    QString instanceId;
    std::optional<QString> instanceType;
    InstanceState state;
    Placement placement;
    std::optional<QString> publicIpAddress;
    // The fixture test requires instances both with and without Tags, so both branches of this
    // optional list are exercised.
    std::optional<QList<Tag>> tags;
    bool ebsOptimized = false;
    // The fixture test compares this with toInteger(-1), so the -1 default equals Qt's fallback
    // when the key does not hold an integer.
    std::int64_t amiLaunchIndex = -1;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("InstanceId", &Instance::instanceId),
                   JSON::field("InstanceType", &Instance::instanceType),
                   JSON::field("State", &Instance::state),
                   JSON::field("Placement", &Instance::placement),
                   JSON::field("PublicIpAddress", &Instance::publicIpAddress),
                   JSON::field("Tags", &Instance::tags),
                   JSON::field("EbsOptimized", &Instance::ebsOptimized),
                   JSON::field("AmiLaunchIndex", &Instance::amiLaunchIndex)};
};

struct Reservation {
    QString reservationId;
    QList<Instance> instances;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("ReservationId", &Reservation::reservationId),
                   JSON::field("Instances", &Reservation::instances)};
};

// Top-level shape: the errors rows expect a missing Reservations to be reported with no path
// prefix, and a top-level array to be rejected with "expected an object".
struct DescribeInstances {
    QList<Reservation> reservations;
    std::optional<QString> nextToken;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Reservations", &DescribeInstances::reservations),
                   JSON::field("NextToken", &DescribeInstances::nextToken)};
};

struct CallerIdentity {
    QString userId;
    QString account;
    QString arn;
    static constexpr auto jsonFields = std::tuple{JSON::field("UserId", &CallerIdentity::userId),
                                                  JSON::field("Account", &CallerIdentity::account),
                                                  JSON::field("Arn", &CallerIdentity::arn)};
};

// lambda list-tags: a JSON object used as a map.
struct FunctionTags {
    // Keys of this map are copied as written in the answer, with none of the key-spelling matching
    // used for declared fields.
    QMap<QString, QString> tags;
    static constexpr auto jsonFields = std::tuple{JSON::field("Tags", &FunctionTags::tags)};
};

// describe-instances --query 'Reservations[*].Instances[*].{Instance:InstanceId,Subnet:SubnetId}'
// flattened: a top-level array.
struct InstanceSubnet {
    QString instance;
    QString subnet;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Instance", &InstanceSubnet::instance),
                   JSON::field("Subnet", &InstanceSubnet::subnet)};
};

// ecs list-clusters: keys already in camel case.
struct ClusterPage {
    // Declared in camel case, yet the errors rows expect the answer key "ClusterArns" to match
    // clusterArns while the path keeps the answer's own spelling.
    QList<QString> clusterArns;
    std::optional<QString> nextToken;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("clusterArns", &ClusterPage::clusterArns),
                   JSON::field("nextToken", &ClusterPage::nextToken)};
};

struct Numbers {
    std::int32_t small = 0;
    // Optional members let a row leave Large or Ratio out, so that one struct can test int32,
    // int64 and double separately.
    std::optional<std::int64_t> large;
    std::optional<double> ratio;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Small", &Numbers::small), JSON::field("Large", &Numbers::large),
                   JSON::field("Ratio", &Numbers::ratio)};
};

struct Spellings {
    // All three are optional so that an unmatched key decodes without error and simply leaves
    // every member empty.
    std::optional<QString> nextToken;
    std::optional<QString> dbInstanceIdentifier;
    std::optional<QString> etat;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("NextToken", &Spellings::nextToken),
                   JSON::field("DBInstanceIdentifier", &Spellings::dbInstanceIdentifier),
                   JSON::field("État", &Spellings::etat)};
};

QByteArray fixture(const char* name) {
    // SKYLET_FIXTURES must expand to a string literal, because QStringLiteral joins it with "/" at
    // compile time.
    QFile file(QStringLiteral(SKYLET_FIXTURES "/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open fixture %s", name);
    return file.readAll();
}

// The description of the error decoding json as T raises, or a null string when it decodes.
template <class T>
QString failureOf(const QByteArray& json) {
    try {
        (void)JSON::decode<T>(json);
    } catch (const DecodingError& error) {
        // Only DecodingError is caught; any other exception still escapes and fails the test.
        return error.description();
    }
    // A null QString on success: every error row expects a non-empty description, so a decode that
    // wrongly succeeds shows up as a mismatch.
    return {};
}

using Decoder = QString (*)(const QByteArray&);

QString text(const QJsonValue& value) {
    // Yields a null QString for an undefined or non-string value, which is what the fixture
    // comparisons rely on when a key is absent.
    return value.toString();
}

} // namespace

// These declarations let QTest::addColumn and QFETCH store the function pointer and optional types
// in data rows.
Q_DECLARE_METATYPE(Decoder)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<std::int64_t>)
Q_DECLARE_METATYPE(std::optional<double>)

class TestJSONDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void describeInstancesFixture();
    void callerIdentityFixture();
    // QtTest runs each _data slot first and then calls the slot of the same name once per row it
    // added.
    void optionalFields_data();
    void optionalFields();
    void keySpellings_data();
    void keySpellings();
    void numbers_data();
    void numbers();
    void maps();
    void topLevelArray();
    void errors_data();
    void errors();
    void invalidJSON_data();
    void invalidJSON();
    void bufferRoom_data();
    void bufferRoom();
    void largeThenSmallAnswers();
};

// Every declared value matches what Qt's own parser reads from the same answer; the many keys
// the structs do not declare are skipped.
void TestJSONDecoder::describeInstancesFixture() {
    const QByteArray json = fixture("describe-instances.json");
    // Declared keys are decoded and the many others in the fixture are skipped; the loop below
    // checks every declared value against Qt's parse.
    const auto decoded = JSON::decode<DescribeInstances>(json);
    const QJsonArray reservations =
        QJsonDocument::fromJson(json).object()[u"Reservations"].toArray();

    // The fixture is a single page, so it carries no NextToken.
    QVERIFY(!decoded.nextToken);
    QCOMPARE(decoded.reservations.size(), reservations.size());
    int instancesSeen = 0;
    bool sawAbsentTags = false;
    bool sawAbsentPublicIp = false;
    for (qsizetype r = 0; r < reservations.size(); ++r) {
        const QJsonObject reservation = reservations[r].toObject();
        const QJsonArray instances = reservation[u"Instances"].toArray();
        QCOMPARE(decoded.reservations[r].reservationId, text(reservation[u"ReservationId"]));
        QCOMPARE(decoded.reservations[r].instances.size(), instances.size());
        for (qsizetype i = 0; i < instances.size(); ++i) {
            const QJsonObject expected = instances[i].toObject();
            const Instance& instance = decoded.reservations[r].instances[i];
            ++instancesSeen;
            QCOMPARE(instance.instanceId, text(expected[u"InstanceId"]));
            // Wrapping the expected value in an optional means the fixture must give every
            // instance an InstanceType, since an absent one would compare an empty optional with a
            // present null string.
            QCOMPARE(instance.instanceType, std::optional(text(expected[u"InstanceType"])));
            QCOMPARE(instance.state.code, expected[u"State"][u"Code"].toInt());
            QCOMPARE(instance.state.name, text(expected[u"State"][u"Name"]));
            QCOMPARE(instance.placement.availabilityZone,
                     text(expected[u"Placement"][u"AvailabilityZone"]));
            // As with InstanceType, every instance in the fixture needs a Placement GroupName for
            // this comparison to hold.
            QCOMPARE(instance.placement.groupName,
                     std::optional(text(expected[u"Placement"][u"GroupName"])));
            QCOMPARE(instance.ebsOptimized, expected[u"EbsOptimized"].toBool());
            QCOMPARE(instance.amiLaunchIndex, expected[u"AmiLaunchIndex"].toInteger(-1));

            const QJsonValue publicIp = expected[u"PublicIpAddress"];
            // An undefined QJsonValue means the key is missing, which must decode to an empty
            // optional rather than an empty string.
            sawAbsentPublicIp |= publicIp.isUndefined();
            QCOMPARE(instance.publicIpAddress,
                     publicIp.isUndefined() ? std::nullopt : std::optional(text(publicIp)));

            const QJsonValue tags = expected[u"Tags"];
            sawAbsentTags |= tags.isUndefined();
            // Presence must agree both ways: an optional list may neither be invented nor dropped.
            QCOMPARE(instance.tags.has_value(), !tags.isUndefined());
            if (instance.tags) {
                QCOMPARE(instance.tags->size(), tags.toArray().size());
                for (qsizetype t = 0; t < tags.toArray().size(); ++t) {
                    QCOMPARE(instance.tags->at(t).key, text(tags[t][u"Key"]));
                    QCOMPARE(instance.tags->at(t).value, text(tags[t][u"Value"]));
                }
            }
        }
    }
    // The fixture must keep exercising the interesting shapes.
    QVERIFY(instancesSeen > 1);
    // These flags guard the fixture itself: if it lost its instances without Tags or without a
    // public address, the absent-value branches would go untested.
    QVERIFY(sawAbsentTags);
    QVERIFY(sawAbsentPublicIp);
}

void TestJSONDecoder::callerIdentityFixture() {
    const QByteArray json = fixture("get-caller-identity.json");
    const auto identity = JSON::decode<CallerIdentity>(json);
    const QJsonObject expected = QJsonDocument::fromJson(json).object();

    QCOMPARE(identity.userId, text(expected[u"UserId"]));
    QCOMPARE(identity.account, text(expected[u"Account"]));
    QCOMPARE(identity.arn, text(expected[u"Arn"]));
}

void TestJSONDecoder::optionalFields_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("groupName");

    // Four rows separate the cases that optionals must keep apart: a value, an empty string (still
    // present), a missing key and a JSON null (both empty).
    QTest::newRow("present") << QByteArray(R"({"AvailabilityZone":"us-east-2a","GroupName":"web"})")
                             << std::optional(QStringLiteral("web"));
    QTest::newRow("present and empty")
        << QByteArray(R"({"AvailabilityZone":"us-east-2a","GroupName":""})")
        << std::optional(QString());
    QTest::newRow("absent") << QByteArray(R"({"AvailabilityZone":"us-east-2a"})")
                            << std::optional<QString>();
    QTest::newRow("null") << QByteArray(R"({"AvailabilityZone":"us-east-2a","GroupName":null})")
                          << std::optional<QString>();
}

void TestJSONDecoder::optionalFields() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, groupName);

    // AvailabilityZone is required and present in every row, so the decode never throws and only
    // groupName varies.
    const auto placement = JSON::decode<Placement>(json);
    QCOMPARE(placement.availabilityZone, QStringLiteral("us-east-2a"));
    QCOMPARE(placement.groupName, groupName);
}

// Each row names the one Spellings member a key should fill, or a null string when it should fill
// none: declared, first-letter-flipped and title-cased acronym spellings match, while all-capitals
// ASCII, all-lower-case, prefixes and the empty key do not.
void TestJSONDecoder::keySpellings_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("field");

    QTest::newRow("as declared") << QByteArray("NextToken") << QStringLiteral("nextToken");
    QTest::newRow("camel case") << QByteArray("nextToken") << QStringLiteral("nextToken");
    QTest::newRow("acronym as declared")
        << QByteArray("DBInstanceIdentifier") << QStringLiteral("dbInstanceIdentifier");
    QTest::newRow("acronym in camel case")
        << QByteArray("dbInstanceIdentifier") << QStringLiteral("dbInstanceIdentifier");
    QTest::newRow("acronym in title case")
        << QByteArray("DbInstanceIdentifier") << QStringLiteral("dbInstanceIdentifier");
    QTest::newRow("non-ASCII as declared") << QByteArray("État") << QStringLiteral("etat");
    // Unlike the NEXTTOKEN row, an all-capitals spelling of the non-ASCII key is expected to
    // match.
    QTest::newRow("non-ASCII in capitals") << QByteArray("ÉTAT") << QStringLiteral("etat");
    QTest::newRow("capitals throughout") << QByteArray("NEXTTOKEN") << QString();
    QTest::newRow("lower case throughout") << QByteArray("nexttoken") << QString();
    QTest::newRow("prefix of a key") << QByteArray("Next") << QString();
    QTest::newRow("empty key") << QByteArray("") << QString();
}

void TestJSONDecoder::keySpellings() {
    QFETCH(QByteArray, key);
    QFETCH(QString, field);

    // Builds a one-key object such as {"NextToken":"value"}; because every member is optional, an
    // unmatched key yields an all-empty struct instead of an error.
    const auto decoded = JSON::decode<Spellings>("{\"" + key + "\":\"value\"}");
    QStringList filled;
    if (decoded.nextToken)
        filled << QStringLiteral("nextToken");
    if (decoded.dbInstanceIdentifier)
        filled << QStringLiteral("dbInstanceIdentifier");
    if (decoded.etat)
        filled << QStringLiteral("etat");
    // Exactly one member or none may be filled, so a key that matched two declared fields would
    // also fail.
    QCOMPARE(filled, field.isEmpty() ? QStringList() : QStringList{field});
}

void TestJSONDecoder::numbers_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::int32_t>("small");
    QTest::addColumn<std::optional<std::int64_t>>("large");
    QTest::addColumn<std::optional<double>>("ratio");

    // Both rows put the exact limits of int32 and int64 into the members, so an off-by-one range
    // check fails on one of them.
    QTest::newRow("32-bit bounds, 64-bit bounds")
        << QByteArray(R"({"Small":2147483647,"Large":-9223372036854775808})")
        << std::int32_t(2147483647) << std::optional<std::int64_t>(INT64_MIN)
        << std::optional<double>();
    QTest::newRow("lower 32-bit bound, upper 64-bit bound")
        << QByteArray(R"({"Small":-2147483648,"Large":9223372036854775807})")
        << std::int32_t(INT32_MIN) << std::optional<std::int64_t>(INT64_MAX)
        << std::optional<double>();
    // Whole values written as decimals or exponents, 16.0 and 1e15, are accepted into integer
    // members.
    QTest::newRow("whole numbers written as decimals")
        << QByteArray(R"({"Small":16.0,"Large":1e15})") << std::int32_t(16)
        << std::optional<std::int64_t>(1'000'000'000'000'000) << std::optional<double>();
    QTest::newRow("integer into a double")
        << QByteArray(R"({"Small":0,"Ratio":3})") << std::int32_t(0)
        << std::optional<std::int64_t>() << std::optional(3.0);
    // A value past the int64 range is still accepted into a double; the expected value is whatever
    // the same literal rounds to as a C++ double.
    QTest::newRow("beyond 64-bit into a double")
        << QByteArray(R"({"Small":0,"Ratio":18446744073709551615})") << std::int32_t(0)
        << std::optional<std::int64_t>() << std::optional(18446744073709551615.0);
    QTest::newRow("fraction into a double")
        << QByteArray(R"({"Small":0,"Ratio":-0.125})") << std::int32_t(0)
        << std::optional<std::int64_t>() << std::optional(-0.125);
}

void TestJSONDecoder::numbers() {
    QFETCH(QByteArray, json);
    QFETCH(std::int32_t, small);
    QFETCH(std::optional<std::int64_t>, large);
    QFETCH(std::optional<double>, ratio);

    const auto numbers = JSON::decode<Numbers>(json);
    QCOMPARE(numbers.small, small);
    QCOMPARE(numbers.large, large);
    QCOMPARE(numbers.ratio, ratio);
}

// Map keys are data and keep their spelling; a camel-cased "Category" would read "category".
void TestJSONDecoder::maps() {
    // The colon-laden key checks that map keys keep every character, not only their case.
    const auto decoded = JSON::decode<FunctionTags>(
        R"({"Tags": {"Category": "Web Tools", "Department": "Sales", "aws:cloudformation:stack-name": "web"}})");
    const QMap<QString, QString> expected{
        {QStringLiteral("Category"), QStringLiteral("Web Tools")},
        {QStringLiteral("Department"), QStringLiteral("Sales")},
        {QStringLiteral("aws:cloudformation:stack-name"), QStringLiteral("web")}};
    QCOMPARE(decoded.tags, expected);
    // An empty JSON object yields an empty map, not an error.
    QVERIFY(JSON::decode<FunctionTags>(R"({"Tags": {}})").tags.isEmpty());
}

void TestJSONDecoder::topLevelArray() {
    const QByteArray json = R"([
        {"Instance": "i-057750d42936e468a", "Subnet": "subnet-069beee9b12030077"},
        {"Instance": "i-001efd250faaa6ffa", "Subnet": "subnet-0b715c6b7db68927a"}
    ])";
    // The target may be a list itself, so the answer can start with an array.
    const auto rows = JSON::decode<QList<InstanceSubnet>>(json);
    const QJsonArray expected = QJsonDocument::fromJson(json).array();

    QCOMPARE(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].instance, text(expected[i][u"Instance"]));
        QCOMPARE(rows[i].subnet, text(expected[i][u"Subnet"]));
    }
    // An empty top-level array decodes to an empty list.
    QVERIFY(JSON::decode<QList<InstanceSubnet>>("[]").isEmpty());

    // Keys in the answer already match the camel-case declarations exactly.
    const auto page = JSON::decode<ClusterPage>(
        R"({"clusterArns": ["arn:aws:ecs:us-west-2:123456789012:cluster/MyECSCluster1"], "nextToken": "abc"})");
    QCOMPARE(page.clusterArns,
             QList{QStringLiteral("arn:aws:ecs:us-west-2:123456789012:cluster/MyECSCluster1")});
    QCOMPARE(page.nextToken, std::optional(QStringLiteral("abc")));
}

void TestJSONDecoder::errors_data() {
    QTest::addColumn<Decoder>("decode");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("description");

    // Each instantiation of failureOf becomes a plain function pointer, so rows for different
    // target types share one column.
    const Decoder instances = &failureOf<DescribeInstances>;
    const Decoder numbers = &failureOf<Numbers>;
    // The first instance is complete; the rows break the second one or the wrapper around it.
    const auto twoInstances = [](const char* second) -> QByteArray {
        // The first instance is complete, so every error below must come from the second one and
        // carry index 1 in its path.
        return QByteArray(
                   R"({"Reservations": [{"ReservationId": "r-1", "Instances": [)"
                   R"({"InstanceId": "i-1", "State": {"Code": 16, "Name": "running"},)"
                   R"( "Placement": {"AvailabilityZone": "us-east-2a"}, "EbsOptimized": true,)"
                   R"( "AmiLaunchIndex": 0}, )") +
               second + "]}]}";
    };
    // Builds the second instance from a fixed template with one text replacement, so each row
    // differs from a valid answer in exactly one place.
    const auto secondWith = [&](const char* replaced, const char* by) -> QByteArray {
        QByteArray second =
            R"({"InstanceId": "i-2", "State": {"Code": 80, "Name": "stopped"},)"
            R"( "Placement": {"AvailabilityZone": "us-east-2b"}, "EbsOptimized": false,)"
            R"( "AmiLaunchIndex": 1, "Tags": [{"Key": "Name", "Value": "web"}]})";
        // A replacement that finds nothing would silently yield a valid answer, so the run stops
        // instead.
        if (!second.contains(replaced))
            qFatal("row replaces text that is not there: %s", replaced);
        return twoInstances(second.replace(replaced, by).constData());
    };

    // Paths join keys with dots and mark list elements with [index], naming the object that lacks
    // the key.
    QTest::newRow("missing required key")
        << instances << secondWith(R"("InstanceId": "i-2", )", "")
        << QStringLiteral(R"(Reservations[0].Instances[1]: missing "InstanceId")");
    QTest::newRow("missing required nested object")
        << instances << secondWith(R"("State": {"Code": 80, "Name": "stopped"},)", "")
        << QStringLiteral(R"(Reservations[0].Instances[1]: missing "State")");
    QTest::newRow("missing key inside a list element")
        << instances << secondWith(R"(, "Value": "web")", "")
        << QStringLiteral(R"(Reservations[0].Instances[1].Tags[0]: missing "Value")");
    // A missing key on the top-level object is reported with no path before the message.
    QTest::newRow("missing top-level key") << instances << QByteArray(R"({"NextToken": "x"})")
                                           << QStringLiteral(R"(missing "Reservations")");
    QTest::newRow("string for a number")
        << instances << secondWith(R"("Code": 80)", R"("Code": "80")")
        << QStringLiteral("Reservations[0].Instances[1].State.Code: expected a number");
    // A null for a required string is reported as a wrong type, not as a missing key.
    QTest::newRow("null for a required string")
        << instances << secondWith(R"("InstanceId": "i-2")", R"("InstanceId": null)")
        << QStringLiteral("Reservations[0].Instances[1].InstanceId: expected a string");
    QTest::newRow("number for a string")
        << instances << secondWith(R"("Name": "stopped")", R"("Name": 80)")
        << QStringLiteral("Reservations[0].Instances[1].State.Name: expected a string");
    QTest::newRow("string for a boolean")
        << instances << secondWith(R"("EbsOptimized": false)", R"("EbsOptimized": "false")")
        << QStringLiteral("Reservations[0].Instances[1].EbsOptimized: expected true or false");
    QTest::newRow("wrong type for an optional list")
        << instances
        << secondWith(R"("Tags": [{"Key": "Name", "Value": "web"}])", R"("Tags": "Name")")
        << QStringLiteral("Reservations[0].Instances[1].Tags: expected an array");
    // The template has no InstanceType, so this row inserts one ahead of EbsOptimized with an
    // array value.
    QTest::newRow("wrong type for an optional string")
        << instances
        << secondWith(R"("EbsOptimized")", R"("InstanceType": ["t3.nano"], "EbsOptimized")")
        << QStringLiteral("Reservations[0].Instances[1].InstanceType: expected a string");
    QTest::newRow("array for an object")
        << instances
        << secondWith(R"("Placement": {"AvailabilityZone": "us-east-2b"})", R"("Placement": [])")
        << QStringLiteral("Reservations[0].Instances[1].Placement: expected an object");
    QTest::newRow("object for a list")
        << instances << QByteArray(R"({"Reservations": {"Instances": []}})")
        << QStringLiteral("Reservations: expected an array");
    QTest::newRow("scalar as a list element")
        << instances
        << QByteArray(R"({"Reservations": [{"ReservationId": "r-1", "Instances": []}, 7]})")
        << QStringLiteral("Reservations[1]: expected an object");
    QTest::newRow("array at the top")
        << instances << QByteArray("[]") << QStringLiteral("expected an object");
    // An integer member rejects a fraction with its own message rather than truncating.
    QTest::newRow("fraction for an integer")
        << instances << secondWith(R"("Code": 80)", R"("Code": 80.5)")
        << QStringLiteral("Reservations[0].Instances[1].State.Code: expected a whole number");
    // Out-of-range messages spell out the target type's bounds; 2147483648 is one above the int32
    // maximum.
    QTest::newRow("above the 32-bit range")
        << instances << secondWith(R"("Code": 80)", R"("Code": 2147483648)")
        << QStringLiteral("Reservations[0].Instances[1].State.Code: number out of range "
                          "(-2147483648 to 2147483647)");
    QTest::newRow("below the 32-bit range")
        << numbers << QByteArray(R"({"Small": -2147483649})")
        << QStringLiteral("Small: number out of range (-2147483648 to 2147483647)");
    // The range check applies to exponent notation too, so 3e9 is rejected rather than wrapped.
    QTest::newRow("above the 32-bit range as a decimal")
        << numbers << QByteArray(R"({"Small": 3e9})")
        << QStringLiteral("Small: number out of range (-2147483648 to 2147483647)");
    QTest::newRow("above the 64-bit range")
        << numbers << QByteArray(R"({"Small": 0, "Large": 9223372036854775808})")
        << QStringLiteral(
               "Large: number out of range (-9223372036854775808 to 9223372036854775807)");
    QTest::newRow("above the 64-bit range as a decimal")
        << numbers << QByteArray(R"({"Small": 0, "Large": 9.3e18})")
        << QStringLiteral(
               "Large: number out of range (-9223372036854775808 to 9223372036854775807)");
    QTest::newRow("boolean for a double") << numbers << QByteArray(R"({"Small": 0, "Ratio": true})")
                                          << QStringLiteral("Ratio: expected a number");
    // Inside a map the path uses the map key, here Cost, like a field name.
    QTest::newRow("wrong map value") << Decoder(&failureOf<FunctionTags>)
                                     << QByteArray(R"({"Tags": {"Category": "Web", "Cost": 3}})")
                                     << QStringLiteral("Tags.Cost: expected a string");
    QTest::newRow("list for a map")
        << Decoder(&failureOf<FunctionTags>) << QByteArray(R"({"Tags": [{"Key": "Category"}]})")
        << QStringLiteral("Tags: expected an object");
    // For a top-level array the path starts directly with the element index.
    QTest::newRow("element of a top-level array")
        << Decoder(&failureOf<QList<InstanceSubnet>>)
        << QByteArray(
               R"([{"Instance": "i-1", "Subnet": "s-1"}, {"Instance": "i-2", "Subnet": false}])")
        << QStringLiteral("[1].Subnet: expected a string");
    // The path shows the key as the answer spelled it, ClusterArns, even though the member is
    // declared as clusterArns.
    QTest::newRow("path keeps the answer's spelling")
        << Decoder(&failureOf<ClusterPage>) << QByteArray(R"({"ClusterArns": ["a", 2]})")
        << QStringLiteral("ClusterArns[1]: expected a string");
}

void TestJSONDecoder::errors() {
    QFETCH(Decoder, decode);
    QFETCH(QByteArray, json);
    QFETCH(QString, description);

    // decode is one of the failureOf instantiations, so this compares the thrown description with
    // the row's text.
    QCOMPARE(decode(json), description);
}

void TestJSONDecoder::invalidJSON_data() {
    QTest::addColumn<QByteArray>("json");

    // An empty byte array must fail as invalid JSON rather than decode to defaults.
    QTest::newRow("empty output") << QByteArray();
    // Cutting the last 40 bytes leaves the fixture's arrays and objects unclosed.
    QTest::newRow("truncated") << fixture("describe-instances.json").chopped(40);
    QTest::newRow("tool message instead of JSON") << QByteArray(
        "An error occurred (AuthFailure) when calling the DescribeInstances operation");
    // A second complete document after the first must make the whole answer invalid.
    QTest::newRow("trailing text") << QByteArray(R"({"Reservations": []} {"Reservations": []})");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"Reservations\": [], \"x\": \"\xff\"}");
}

void TestJSONDecoder::invalidJSON() {
    QFETCH(QByteArray, json);

    try {
        (void)JSON::decode<DescribeInstances>(json);
        QFAIL("decoded invalid JSON");
    } catch (const DecodingError& error) {
        // Syntax errors are reported before any field is reached, so they carry no path.
        QVERIFY(error.path.isEmpty());
        const QString prefix = QStringLiteral("The answer is not valid JSON: ");
        // QVERIFY2 prints the actual description when the prefix does not match.
        QVERIFY2(error.description().startsWith(prefix), qPrintable(error.description()));
        // simdjson's own reason follows.
        QVERIFY(error.description().size() > prefix.size());
    }
}

// Whether or not a buffer has room after its end (parsed in place or copied), only its own
// bytes are read: stale bytes behind the end would make the answer invalid.
void TestJSONDecoder::bufferRoom_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("roomAfterEnd");

    const QByteArray answer = R"({"AvailabilityZone": "us-east-2a"})";
    const QByteArray stale = R"(, "GroupName": "stale"} trailing)";

    // Reserving and then truncating keeps the stale bytes in the allocation just past the end,
    // where padded parsing could see them.
    QByteArray roomy = answer + stale;
    roomy.reserve(answer.size() + stale.size() + 256);
    roomy.truncate(answer.size());
    QTest::newRow("room after the end") << roomy << true;

    // squeeze drops the spare capacity, so this row has no room after its end.
    QByteArray tight = answer + stale;
    tight.truncate(answer.size());
    tight.squeeze();
    QTest::newRow("no room after the end") << tight << false;

    // Static so the backing bytes outlive the data rows; fromRawData only points into them.
    static const QByteArray backing = answer + stale;
    QTest::newRow("raw data") << QByteArray::fromRawData(backing.constData(), answer.size())
                              << false;
}

void TestJSONDecoder::bufferRoom() {
    QFETCH(QByteArray, json);
    QFETCH(bool, roomAfterEnd);

    // The row really is the kind of buffer it claims to be.
    QCOMPARE(json.capacity() - json.size() >= qsizetype(simdjson::SIMDJSON_PADDING), roomAfterEnd);

    const auto placement = JSON::decode<Placement>(json);
    QCOMPARE(placement.availabilityZone, QStringLiteral("us-east-2a"));
    // An empty groupName proves the stale "GroupName" bytes behind the end were never read.
    QVERIFY(!placement.groupName);
}

// The parser lets a large answer's buffers go when an ordinary one follows; every answer in
// such a sequence still decodes in full.
void TestJSONDecoder::largeThenSmallAnswers() {
    const QByteArray single = fixture("describe-instances.json");
    const QJsonArray reservations =
        QJsonDocument::fromJson(single).object()[u"Reservations"].toArray();
    QJsonArray many;
    // Estimates the size as average bytes per reservation times the count: with a 4000-byte
    // fixture of 2 reservations, whole copies are appended until 5244 reservations reach about 10
    // MiB.
    while (many.size() * single.size() / reservations.size() < 10 * 1024 * 1024) {
        for (const QJsonValue& reservation : reservations)
            many.append(reservation);
    }
    const QByteArray large =
        QJsonDocument(QJsonObject{{QStringLiteral("Reservations"), many}}).toJson();
    // toJson adds indentation, so the real size can differ from the estimate; this checks that the
    // answer is still well over 8 MiB.
    QVERIFY(large.size() > 8 * 1024 * 1024);
    const QByteArray identity = fixture("get-caller-identity.json");
    const QJsonObject expectedIdentity = QJsonDocument::fromJson(identity).object();

    // Two rounds put small answers after the large one and the large one after small answers, so
    // buffers released or regrown between calls are tested both ways.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(JSON::decode<DescribeInstances>(large).reservations.size(), many.size());
        QCOMPARE(JSON::decode<DescribeInstances>(single).reservations.size(), reservations.size());
        QCOMPARE(JSON::decode<CallerIdentity>(identity).account,
                 text(expectedIdentity[u"Account"]));
    }
}

// QTEST_APPLESS_MAIN runs the tests without creating an application object, since none of them
// needs an event loop.
QTEST_APPLESS_MAIN(TestJSONDecoder)
#include "tst_jsondecoder.moc"
