// Text on the terminal's screen, where a Ctrl+click looks for a URL: what is found is a piece of
// the line, an http(s) URL with no space or control character in it.
#include "FuzzCheck.h"
#include "terminal/TerminalLinks.h"

namespace {

void check(const QString& line) {
    for (qsizetype index = -1; index <= line.size(); ++index) {
        const std::optional<QString> url = TerminalLinks::urlAt(line, index);
        if (!url)
            continue;
        FUZZ_CHECK(line.contains(*url), line);
        FUZZ_CHECK(url->startsWith(u"http://", Qt::CaseInsensitive) ||
                       url->startsWith(u"https://", Qt::CaseInsensitive),
                   line);
        for (const QChar c : *url)
            FUZZ_CHECK(!c.isSpace() && c.unicode() >= 0x20, line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0; // every index of the line is tried
    check(QString::fromUtf8(fuzzBytes(data, size)));
    check(fuzzUtf16(data, size));
    return 0;
}
