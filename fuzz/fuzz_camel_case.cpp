// camelCase and its ASCII shortcut over any key text.
#include "FuzzCheck.h"
#include "core/CamelCase.h"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const QString key = QString::fromUtf8(bytes);
    const QString camel = camelCase(key);
    (void)camelCase(fuzzUtf16(data, size));

    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // The decoder matches keys by the shortcut; both must agree on what is lowered.
        const std::size_t prefix = camelCaseAsciiPrefix(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        FUZZ_CHECK(prefix <= static_cast<std::size_t>(key.size()), key);
        FUZZ_CHECK(camel.size() == key.size(), key);
        const auto lowered = static_cast<qsizetype>(prefix);
        FUZZ_CHECK(camel.left(lowered) == key.left(lowered).toLower(), key);
        FUZZ_CHECK(camel.sliced(lowered) == key.sliced(lowered), key);
    }
    return 0;
}
