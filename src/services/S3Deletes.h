#pragma once

#include "core/AWSContext.h"
#include "core/JSONDecoder.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <tuple>

// Deleting many keys: every key below a folder is listed first, then removed in batches of
// "s3api delete-objects" runs. Keys travel inside a JSON file, never as option values, so any
// key the bucket can hold arrives as it is.
namespace S3Deletes {

// The API takes at most this many keys per request.
inline constexpr qsizetype batchSize = 1000;

// One key that the service refused to delete, and why.
struct Failure {
    QString key;
    QString code;
    QString message;
    static constexpr auto jsonFields =
        std::tuple{JSON::field("Key", &Failure::key), JSON::field("Code", &Failure::code),
                   JSON::field("Message", &Failure::message)};

    friend bool operator==(const Failure&, const Failure&) = default;
};

// The answer of one quiet "delete-objects" run: only the keys that failed.
struct Response {
    std::optional<QList<Failure>> errors;
    static constexpr auto jsonFields = std::tuple{JSON::field("Errors", &Response::errors)};
};

// What lies below some folders: every key with its size.
struct Listed {
    QStringList keys;
    std::int64_t bytes = 0;
};

// Every key below prefix (ending in "/"), the folder's own marker included.
[[nodiscard]] QCoro::Task<Listed> list(AWSContext aws, QString bucket, QString prefix,
                                       std::stop_token stop = {});

// The "--cli-input-json" document of one batch, quiet (the answer names only failures). Pure
// ASCII: every other character is escaped, so the tool reads it alike in any locale.
[[nodiscard]] QByteArray batchDocument(const QString& bucket, const QStringList& keys);
// The arguments of one batch whose document is in the local file path.
[[nodiscard]] QStringList batchArguments(const QString& path);
// keys cut into batches of at most batchSize, in order.
[[nodiscard]] QList<QStringList> batches(const QStringList& keys);
// Deletes one batch (at most batchSize keys) and returns the keys that failed. The document
// lives in a private temporary folder for the length of the run.
[[nodiscard]] QCoro::Task<QList<Failure>> deleteBatch(AWSContext aws, QString bucket,
                                                      QStringList keys, std::stop_token stop = {});

// The keys a batch's answer names as failed; nothing for an empty answer. Throws DecodingError.
[[nodiscard]] QList<Failure> failures(const QByteArray& answer);
// "key (AccessDenied: Access Denied)", as a failed row lists it.
[[nodiscard]] QString describe(const Failure& failure);

} // namespace S3Deletes
