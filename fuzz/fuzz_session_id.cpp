// The session id search over whatever the plug-in prints on the terminal.
#include "FuzzCheck.h"
#include "services/SSMSession.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const QString& output :
         {QString::fromUtf8(fuzzBytes(data, size)), fuzzUtf16(data, size)}) {
        const std::optional<QString> id = SSMSession::sessionId(output);
        if (!id)
            continue;
        // The id ends the remote session, so it must be a whole, blank-free piece of the output.
        FUZZ_CHECK(!id->isEmpty(), output);
        FUZZ_CHECK(output.contains(*id), output);
        FUZZ_CHECK(std::none_of(id->begin(), id->end(), [](QChar c) { return c.isSpace(); }),
                   output);
    }
    return 0;
}
