/*
 * Masks secret values in a command's argument list, keeping its length and order. Each argument is
 * judged in turn, with one step of memory: a bare flag whose name mentions a secret, or a dotted
 * name ending in a credential key, makes the next argument masked whatever it says. An
 * "--option=value" argument is judged whole, and only the part after the equals sign is masked.
 * Other plain arguments from the third on are masked when they themselves mention a secret word.
 */
#include "core/RedactSecrets.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>

namespace {

// Matched as substrings of lower-cased text, so "--db-password" and "client_secret" both count.
constexpr std::array<QStringView, 5> secretWords{u"secret", u"password", u"passwd", u"token",
                                                 u"private-key"};
// A flag that names a secret's identifier, such as "--secret-id" or "--secret-arn", is not itself
// followed by the secret.
constexpr std::array<QStringView, 3> harmlessSuffixes{u"-id", u"-arn", u"-name"};
constexpr std::array<QStringView, 2> credentialKeys{u"aws_secret_access_key", u"aws_session_token"};

QString mask() {
    return QStringLiteral("****");
}

// Expects lower-cased text.
bool mentionsSecret(QStringView lower) {
    return std::ranges::any_of(secretWords,
                               [lower](QStringView word) { return lower.contains(word); });
}

bool isSecretFlag(const QString& text) {
    const QString lower = text.toLower();
    // "--value" is secret by name alone and must match exactly.
    if (lower == u"--value")
        return true;
    return mentionsSecret(lower) &&
           std::ranges::none_of(harmlessSuffixes, [&](QStringView s) { return lower.endsWith(s); });
}

// "profile.dev.aws_secret_access_key" names a credential whose value follows it.
bool namesCredential(const QString& argument) {
    const QString lower = argument.toLower();
    // Only the last dot-separated piece counts; an empty or all-dots argument leaves an empty
    // piece, which matches no key.
    const QStringList pieces = lower.split(u'.', Qt::SkipEmptyParts);
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    return std::ranges::find(credentialKeys, QStringView(last)) != credentialKeys.end();
}

} // namespace

QStringList redactSecrets(const QStringList& arguments) {
    QStringList redacted;
    redacted.reserve(arguments.size());
    bool maskNext = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(u"--")) {
            // The value is inline, so "--token=abc" becomes "--token=****" and nothing is left
            // pending for the next argument.
            if (const qsizetype eq = argument.indexOf(u'='); eq >= 0) {
                if (isSecretFlag(argument.left(eq)) ||
                    mentionsSecret(argument.mid(eq + 1).toLower())) {
                    redacted.append(argument.left(eq + 1) + mask());
                    maskNext = false;
                    continue;
                }
            }
            redacted.append(argument);
            maskNext = isSecretFlag(argument);
            continue;
        }
        // A secret option's value is masked whatever it says, even when it reads like a
        // credential's name.
        if (!maskNext && namesCredential(argument)) {
            redacted.append(argument);
            maskNext = true;
            continue;
        }
        // The service and operation names may well mention secrets; they are never the secret.
        if (maskNext || (i >= 2 && mentionsSecret(argument.toLower())))
            redacted.append(mask());
        else
            redacted.append(argument);
        // A pending mask covers exactly one argument.
        maskNext = false;
    }
    return redacted;
}
