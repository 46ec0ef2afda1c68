#include "services/S3Client.h"

#include "services/ListObjectsResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace {

// Takes the context and arguments by value, so the running task owns them after listObjects has
// returned.
QCoro::Task<S3Listing> listIn(AWSContext aws, QStringList arguments, std::stop_token stop) {
    const auto response = co_await aws.decode<ListObjectsResponse>(std::move(arguments), stop);
    co_return response.listing();
}

} // namespace

QCoro::Task<S3Listing> S3Client::listObjects(QString bucket, QString prefix,
                                             std::optional<QString> token,
                                             std::stop_token stop) const {
    return listIn(aws, listArguments(bucket, prefix, token), std::move(stop));
}

QStringList S3Client::listArguments(const QString& bucket, const QString& prefix,
                                    const std::optional<QString>& token) {
    // For bucket b, prefix photos/ and token t this yields the fixed options, then
    // --prefix=photos/ and --continuation-token=t. The root prefix adds no prefix option at all.
    QStringList arguments{QStringLiteral("s3api"),       QStringLiteral("list-objects-v2"),
                          QStringLiteral("--bucket"),    bucket,
                          QStringLiteral("--delimiter"), QStringLiteral("/"),
                          QStringLiteral("--max-keys"),  QString::number(pageSize)};
    // A value the tool would read as a file or address travels inside JSON instead; every
    // other value is glued to its option, so one starting with "-" is never an option.
    if (isParamFile(prefix))
        arguments << QStringLiteral("--cli-input-json")
                  << inputJSON({{QStringLiteral("Prefix"), prefix}});
    else if (!prefix.isEmpty())
        arguments << QStringLiteral("--prefix=") + prefix;
    if (token)
        arguments << QStringLiteral("--continuation-token=") + *token;
    return arguments;
}

QStringList S3Client::getArguments(const QString& bucket, const QString& key, const QString& to) {
    if (isParamFile(key))
        return {QStringLiteral("s3"), QStringLiteral("cp"), objectURL(bucket, key), to,
                QStringLiteral("--only-show-errors")};
    return {QStringLiteral("s3api"),        QStringLiteral("get-object"),
            QStringLiteral("--bucket"),     bucket,
            QStringLiteral("--key=") + key, to};
}

QCoro::Task<> S3Client::putEmpty(QString bucket, QString key, std::stop_token stop) const {
    co_await aws.runner.check(aws.args(putEmptyArguments(bucket, key)), std::move(stop));
}

QStringList S3Client::putEmptyArguments(const QString& bucket, const QString& key) {
    // Without --body the object is empty.
    if (isParamFile(key))
        return {QStringLiteral("s3api"), QStringLiteral("put-object"),
                QStringLiteral("--cli-input-json"),
                inputJSON({{QStringLiteral("Bucket"), bucket}, {QStringLiteral("Key"), key}})};
    return {QStringLiteral("s3api"), QStringLiteral("put-object"), QStringLiteral("--bucket"),
            bucket, QStringLiteral("--key=") + key};
}

bool S3Client::isParamFile(const QString& value) noexcept {
    static constexpr std::array<QStringView, 4> schemes{u"file://", u"fileb://", u"http://",
                                                        u"https://"};
    for (const QStringView scheme : schemes)
        if (value.startsWith(scheme))
            return true;
    return false;
}

QString S3Client::inputJSON(const QMap<QString, QString>& values) {
    QJsonObject object;
    // QMap iterates in key order, so Bucket is inserted before Key, and the Compact format keeps
    // the whole object on one line.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString S3Client::objectURL(const QString& bucket, const QString& key) {
    return QStringLiteral("s3://") + bucket + u'/' + key;
}
