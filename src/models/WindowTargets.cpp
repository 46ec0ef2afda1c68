/*
 * Turns bucket and shell window targets into compact JSON with a fixed key order and back, hashes
 * them on the same fields their equality compares, and chooses the window a resource row opens.
 * writeObject builds the object text by hand and uses jsonString for Qt's escaping of each value;
 * readObject parses with QJsonDocument and fills each listed field only from a string value.
 */
#include "models/WindowTargets.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace {

using Member = std::pair<const char*, const QString*>;

// One JSON string, escaped by Qt: the compact form of ["text"] without its brackets.
QByteArray jsonString(const QString& text) {
    // For text a"b the array is ["a\"b"]; dropping its first and last characters leaves "a\"b",
    // quotes included.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.sliced(1, array.size() - 2);
}

// QJsonObject sorts its keys, and the order is part of the format, so the object is written
// by hand. The keys are plain identifiers and need no escaping.
template <std::size_t N>
QByteArray writeObject(const std::array<Member, N>& members) {
    QByteArray json;
    json += '{';
    for (const auto& [key, value] : members) {
        // More than the opening brace means a member was already written, so a comma separates the
        // next.
        if (json.size() > 1)
            json += ',';
        json += '"';
        json += key;
        json += "\":";
        // Each value is read through a pointer into the target being written, so the target must
        // outlive the call.
        json += jsonString(*value);
    }
    json += '}';
    return json;
}

// Fills each member from the object's string of the same key; fails on a missing key or a
// value of another type.
template <std::size_t N>
bool readObject(const QByteArray& json,
                const std::array<std::pair<const char*, QString*>, N>& out) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error or a top level that is an array or scalar fails.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    // Keys not listed are ignored; fields are assigned as they are met, so on failure some may
    // already be filled, and fromJson then returns nothing.
    for (const auto& [key, value] : out) {
        const QJsonValue field = object.value(QLatin1StringView(key));
        // A missing key gives an undefined value, which is not a string, so missing and wrongly
        // typed keys fail alike.
        if (!field.isString())
            return false;
        *value = field.toString();
    }
    return true;
}

} // namespace

QByteArray BucketTarget::toJson() const {
    return writeObject(std::array{Member{"bucket", &bucket}, Member{"profile", &profile},
                                  Member{"region", &region}});
}

std::optional<BucketTarget> BucketTarget::fromJson(const QByteArray& json) {
    BucketTarget target;
    if (!readObject(json,
                    std::array<std::pair<const char*, QString*>, 3>{{{"bucket", &target.bucket},
                                                                     {"profile", &target.profile},
                                                                     {"region", &target.region}}}))
        return std::nullopt;
    return target;
}

size_t qHash(const BucketTarget& target, size_t seed) noexcept {
    // The same three fields that operator== compares, so equal targets hash equally.
    return qHashMulti(seed, target.bucket, target.profile, target.region);
}

QByteArray ShellTarget::toJson() const {
    return writeObject(std::array{Member{"instanceId", &instanceId}, Member{"name", &name},
                                  Member{"profile", &profile}, Member{"region", &region}});
}

std::optional<ShellTarget> ShellTarget::fromJson(const QByteArray& json) {
    ShellTarget target;
    if (!readObject(json, std::array<std::pair<const char*, QString*>, 4>{
                              {{"instanceId", &target.instanceId},
                               {"name", &target.name},
                               {"profile", &target.profile},
                               {"region", &target.region}}}))
        return std::nullopt;
    return target;
}

size_t qHash(const ShellTarget& target, size_t seed) noexcept {
    // The name is hashed too, matching equality: the same instance under two names gives two keys.
    return qHashMulti(seed, target.instanceId, target.name, target.profile, target.region);
}

std::optional<RowWindow> rowWindow(const Resource& resource, ServiceKind kind,
                                   const QString& profile, const QString& region) {
    // Any S3 resource opens a bucket window, whatever its status.
    if (kind == ServiceKind::s3)
        return BucketTarget{resource.id, profile, region};
    // Only a running EC2 instance opens a shell; this function never yields a port-forward or
    // database-tunnel target.
    if (kind == ServiceKind::ec2 && resource.status == ResourceStatus::running)
        return ShellTarget{resource.id, resource.name, profile, region};
    return std::nullopt;
}
