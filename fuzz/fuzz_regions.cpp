// The account's region list, as "ec2 describe-regions" prints it: every name it gives back can
// stand as the value of --region (nothing that reads as an option or holds more than a name),
// sorted and each once; any other answer fails with the decoder's error, never a crash.
#include "FuzzCheck.h"
#include "core/Error.h"
#include "services/ResourceProviders.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    try {
        const QStringList regions = Regions::enabled(bytes);
        for (qsizetype i = 0; i < regions.size(); ++i) {
            FUZZ_CHECK(Regions::isRegionName(regions[i]), regions[i]);
            FUZZ_CHECK(!regions[i].startsWith(u'-'), regions[i]);
            FUZZ_CHECK(i == 0 || regions[i - 1] < regions[i], regions[i]);
        }
    } catch (const Error&) {
    }
    // A name as any text could give it.
    const QString text = fuzzUtf16(data, size);
    if (Regions::isRegionName(text))
        FUZZ_CHECK(!text.isEmpty() && text.size() <= 32 && text.front().isLower() &&
                       !text.contains(u' ') && !text.contains(u'='),
                   text);
    return 0;
}
