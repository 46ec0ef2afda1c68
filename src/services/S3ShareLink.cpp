/*
 * Builds an "s3 presign" call for one object and checks the tool's reply before it is used as a
 * link. make() puts the context's account options around arguments(), runs the tool through the
 * context's runner and passes its standard output to parse(), which throws BadLink for anything
 * else.
 */
#include "services/S3ShareLink.h"

#include "core/Error.h"

#include <algorithm>

namespace S3ShareLink {

namespace {

class BadLink final : public Error {
public:
    [[nodiscard]] QString description() const override {
        return QStringLiteral("The aws tool did not print a link.");
    }
};

} // namespace

QStringList arguments(const QString& bucket, const QString& key, int seconds) {
    return {QStringLiteral("s3"), QStringLiteral("presign"),
            QStringLiteral("s3://") + bucket + u'/' + key, QStringLiteral("--expires-in"),
            QString::number(seconds)};
}

QString parse(const QByteArray& output) {
    const QString text = QString::fromUtf8(output).trimmed();
    const bool web = text.startsWith(u"https://") || text.startsWith(u"http://");
    // The tool percent-encodes the address: anything unprintable or a space means it is not one.
    const bool clean = std::ranges::all_of(text, [](QChar c) { return c > u' ' && c < u'\x7f'; });
    if (!web || !clean || text.size() > 16'384)
        throw BadLink();
    return text;
}

QCoro::Task<QString> make(AWSContext aws, QString bucket, QString key, int seconds,
                          std::stop_token stop) {
    QStringList all = aws.args(arguments(bucket, key, seconds));
    const CLIResult result = co_await aws.runner.check(std::move(all), std::move(stop));
    co_return parse(result.stdoutBytes);
}

} // namespace S3ShareLink
