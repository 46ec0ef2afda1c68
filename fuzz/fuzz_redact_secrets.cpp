// Masking secrets in a recorded command: the input is the arguments, separated by newlines.
#include "FuzzCheck.h"
#include "core/RedactSecrets.h"

#include <array>

namespace {

// Options whose value is always a secret.
constexpr std::array<QStringView, 6> secretOptions{
    u"--secret-access-key", u"--password", u"--session-token",
    u"--secret-string",     u"--value",    u"--private-key"};

bool isSecretOption(QStringView argument) {
    return std::ranges::any_of(secretOptions, [&](QStringView option) {
        return argument.compare(option, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList arguments = QString::fromUtf8(fuzzBytes(data, size)).split(u'\n');
    const QStringList redacted = redactSecrets(arguments);
    const QString mask = QStringLiteral("****");
    FUZZ_CHECK(redacted.size() == arguments.size(), arguments.join(u'|'));

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const QString& shown = redacted[i];
        const qsizetype eq = argument.indexOf(u'=');
        // Only ever the argument itself, the mask, or "--option=" and the mask.
        FUZZ_CHECK(
            shown == argument || shown == mask ||
                (argument.startsWith(u"--") && eq >= 0 && shown == argument.left(eq + 1) + mask),
            arguments.join(u'|'));
        // The value of a secret option never shows, whatever it looks like, unless it is itself
        // an option.
        if (i > 0 && isSecretOption(arguments[i - 1]) && !argument.startsWith(u"--"))
            FUZZ_CHECK(shown == mask, arguments.join(u'|'));
        if (argument.startsWith(u"--") && eq >= 0 &&
            isSecretOption(QStringView(argument).first(eq)))
            FUZZ_CHECK(shown == argument.left(eq + 1) + mask, arguments.join(u'|'));
    }
    return 0;
}
