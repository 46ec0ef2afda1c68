// The answer of a delete batch, and the batch document made from keys of a listing.
#include "FuzzCheck.h"
#include "services/S3Deletes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzzBytes(data, size);
    try {
        for (const S3Deletes::Failure& failure : S3Deletes::failures(input))
            FUZZ_CHECK(S3Deletes::describe(failure).startsWith(failure.key), failure.key);
    } catch (const DecodingError&) {
        // Not a batch's answer: the deletion fails with the decoder's words.
    }
    // Any key, split at newlines, goes into the document and comes back unchanged, in ASCII.
    const QStringList keys = QString::fromUtf8(input).split(u'\n');
    const QByteArray document = S3Deletes::batchDocument(QStringLiteral("bk"), keys);
    for (const char c : document)
        FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80, keys.first());
    const QJsonArray objects =
        QJsonDocument::fromJson(document).object()[u"Delete"][u"Objects"].toArray();
    FUZZ_CHECK(objects.size() == keys.size(), keys.first());
    for (qsizetype i = 0; i < keys.size(); ++i)
        FUZZ_CHECK(objects.at(i)[u"Key"].toString() == keys.at(i), keys.at(i));
    return 0;
}
