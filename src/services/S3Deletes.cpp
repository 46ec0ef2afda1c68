/*
 * Deletes every object below a prefix: the keys are listed first, then removed batch by batch with
 * the command-line tool's delete-objects. list refuses an empty prefix, runs the listing and keeps
 * only keys that start with the prefix, summing their sizes. batches cuts the keys into groups of
 * batchSize. deleteBatch writes each group's request to a temporary file, runs the tool on it
 * through batchArguments, and hands the output to failures, which describe renders as text.
 */
#include "services/S3Deletes.h"

#include "core/Error.h"
#include "services/ListObjectsResponse.h"
#include "services/S3Transfers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <stdexcept>

namespace {

// JSON text with every character outside ASCII written as \uXXXX (pairs for the others).
QByteArray asciiOnly(const QByteArray& utf8) {
    QByteArray out;
    out.reserve(utf8.size());
    // Decoded to UTF-16, so each unit at or above 0x80 becomes one escape; a character beyond
    // U+FFFF arrives as two surrogate units and so as two escapes, which JSON reads back as one
    // character.
    const QString text = QString::fromUtf8(utf8);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            out += char(c.unicode());
            continue;
        }
        out += "\\u";
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

QCoro::Task<S3Deletes::Listed> listIn(AWSContext aws, QStringList arguments, QString prefix,
                                      std::stop_token stop) {
    const auto response = co_await aws.decode<ListObjectsResponse>(std::move(arguments), stop);
    S3Deletes::Listed listed;
    // A page without a Contents field lists no objects.
    const QList<S3Object> objects = response.contents.value_or(QList<S3Object>());
    listed.keys.reserve(objects.size());
    for (const S3Object& object : objects) {
        // The server answers for the prefix asked; anything else is not ours to delete.
        if (!object.key.startsWith(prefix))
            continue;
        listed.keys << object.key;
        listed.bytes += object.size;
    }
    co_return listed;
}

} // namespace

namespace S3Deletes {

QCoro::Task<Listed> list(AWSContext aws, QString bucket, QString prefix, std::stop_token stop) {
    // An empty prefix would be the whole bucket: never by accident.
    if (prefix.isEmpty())
        throw std::invalid_argument("empty prefix");
    // list itself is not a coroutine, so the empty-prefix exception is thrown at the call, before
    // any task exists, and not when the task is awaited.
    return listIn(std::move(aws), S3Transfers::listKeys(bucket, prefix), prefix, std::move(stop));
}

QByteArray batchDocument(const QString& bucket, const QStringList& keys) {
    QJsonArray objects;
    for (const QString& key : keys)
        objects.append(QJsonObject{{QStringLiteral("Key"), key}});
    const QJsonObject document{
        {QStringLiteral("Bucket"), bucket},
        {QStringLiteral("Delete"),
         QJsonObject{{QStringLiteral("Objects"), objects}, {QStringLiteral("Quiet"), true}}}};
    return asciiOnly(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

QStringList batchArguments(const QString& path) {
    return {QStringLiteral("s3api"), QStringLiteral("delete-objects"),
            QStringLiteral("--cli-input-json"), QStringLiteral("file://") + path};
}

QList<QStringList> batches(const QStringList& keys) {
    QList<QStringList> out;
    // 2500 keys give batches of 1000, 1000 and 500; no keys give no batch at all.
    for (qsizetype start = 0; start < keys.size(); start += batchSize)
        out << keys.mid(start, batchSize);
    return out;
}

QCoro::Task<QList<Failure>> deleteBatch(AWSContext aws, QString bucket, QStringList keys,
                                        std::stop_token stop) {
    QTemporaryDir folder; // 0700, gone with everything in it when the run has ended
    if (!folder.isValid())
        throw SystemError(EIO);
    const QString path = folder.filePath(QStringLiteral("delete.json"));
    QFile file(path);
    const QByteArray document = batchDocument(bucket, keys);
    // A short write or a failed flush would leave the tool reading a partial document, so each one
    // throws.
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
        !file.flush())
        throw SystemError(errno ? errno : EIO);
    file.close();
    // The temporary folder lives until this coroutine ends, so the file is still there while the
    // tool runs.
    const CLIResult result = co_await aws.runner.check(aws.args(batchArguments(path)), stop);
    co_return failures(result.stdoutBytes);
}

QList<Failure> failures(const QByteArray& answer) {
    // A quiet run that deleted everything prints nothing at all.
    if (answer.trimmed().isEmpty())
        return {};
    // A missing Errors field means the answer reported no failure.
    return JSON::decode<Response>(answer).errors.value_or(QList<Failure>());
}

QString describe(const Failure& failure) {
    QString why = failure.code;
    // Code alone gives "key (Code)", message alone gives "key (Message)", and neither gives just
    // the key.
    if (!failure.message.isEmpty())
        why += (why.isEmpty() ? QString() : QStringLiteral(": ")) + failure.message;
    return why.isEmpty() ? failure.key : failure.key + QStringLiteral(" (") + why + u')';
}

} // namespace S3Deletes
