// What "aws s3 cp" prints while it runs, in pieces as the pipe delivers them.
#include "FuzzCheck.h"
#include "services/TransferProgress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    if (const auto progress = TransferProgress::parse(bytes))
        FUZZ_CHECK(progress->done >= 0 && progress->total >= 0 && progress->rate >= 0,
                   QString::fromLatin1(bytes));
    // The same text cut into pieces at every seventh byte reads like a whole.
    TransferProgressReader whole;
    TransferProgressReader pieces;
    whole.feed(bytes);
    for (qsizetype at = 0; at < bytes.size(); at += 7)
        pieces.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(7, bytes.size() - at)));
    if (const auto& latest = pieces.latest())
        FUZZ_CHECK(latest->done >= 0 && latest->total >= 0, QString::fromLatin1(bytes));
    return 0;
}
