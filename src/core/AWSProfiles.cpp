#include "core/AWSProfiles.h"

#include "core/ConfigFile.h"
#include "core/UserLocale.h"

#include <QDir>
#include <QSet>
#include <QStringDecoder>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;

size_t qHash(const AWSProfile& profile, size_t seed) noexcept {
    return qHashMulti(seed, profile.name, profile.region.has_value(),
                      profile.region.value_or(QString()), static_cast<int>(profile.loginKind));
}

namespace {

constexpr bool isBlank(QChar c) noexcept {
    return c == u' ' || c == u'\t';
}

// The tool's INI reader only strips blanks, so a no-break space stays part of a name or value.
QStringView trimBlanks(QStringView text) noexcept {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

constexpr bool isLineBreak(QChar c) noexcept {
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

// Calls handle(line) for every line; "\r\n" gives an empty line in between, which callers skip.
template <class Handle>
void forEachLine(QStringView text, Handle&& handle) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i])) {
            handle(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    handle(text.sliced(start));
}

// The name between the brackets of a "[name]" line, or nothing for any other line.
std::optional<QStringView> sectionHeader(QStringView trimmed) noexcept {
    if (trimmed.size() < 2 || trimmed.front() != u'[' || trimmed.back() != u']')
        return std::nullopt;
    return trimBlanks(trimmed.sliced(1, trimmed.size() - 2));
}

// A file that cannot be read as UTF-8 text is treated as absent, never half-read. The note says
// why a file that exists gave nothing.
QString readText(const QUrl& url, QStringList* notes) {
    const QString path = url.toLocalFile();
    const ConfigFile::Read file = ConfigFile::read(path);
    if (file.error) {
        if (notes)
            notes->append(*file.error);
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.bytes);
    if (decoder.hasError()) {
        if (notes)
            notes->append(u"Can't read "_s + path + u": not UTF-8 text"_s);
        return {};
    }
    return text;
}

QUrl fileFromEnvironment(const char* variable, const QString& fallback) {
    if (qEnvironmentVariableIsSet(variable))
        return QUrl::fromLocalFile(qEnvironmentVariable(variable));
    return QUrl::fromLocalFile(QDir::homePath() + fallback);
}

LoginKind loginKind(const QHash<QString, QString>& keys) {
    if (keys.contains(QStringLiteral("sso_session")) ||
        keys.contains(QStringLiteral("sso_start_url")))
        return LoginKind::sso;
    if (keys.contains(QStringLiteral("login_session")))
        return LoginKind::console;
    return LoginKind::other;
}

struct CollatorDeleter {
    void operator()(icu::Collator* collator) const noexcept { delete collator; }
};

// The user's collation, case-insensitive with numbers compared by value. The C locale maps to
// ICU's en_US_POSIX, which orders every capital before every small letter; a user who set no
// language gets the root order instead, the one a file browser shows.
std::unique_ptr<icu::Collator, CollatorDeleter> userCollator() {
    icu::Locale locale = UserLocale::forCategory(UserLocale::Category::collation);
    if (std::string_view(locale.getVariant()) == "POSIX")
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator, CollatorDeleter> collator(
        icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator)
        return nullptr;
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setStrength(icu::Collator::SECONDARY);
    if (U_FAILURE(status))
        return nullptr;
    return collator;
}

std::vector<std::uint8_t> sortKey(const icu::Collator& collator, const QString& name) {
    // Read-only alias of the QString's UTF-16, no copy.
    const icu::UnicodeString text(false, reinterpret_cast<const char16_t*>(name.utf16()),
                                  static_cast<int32_t>(name.size()));
    std::vector<std::uint8_t> key(static_cast<std::size_t>(name.size()) * 4 + 16);
    int32_t length = collator.getSortKey(text, key.data(), static_cast<int32_t>(key.size()));
    if (static_cast<std::size_t>(length) > key.size()) {
        key.resize(static_cast<std::size_t>(length));
        length = collator.getSortKey(text, key.data(), length);
    }
    key.resize(static_cast<std::size_t>(length));
    return key;
}

const QString defaultName = QStringLiteral("default");

void sortProfiles(QList<AWSProfile>& profiles) {
    struct Entry {
        bool notDefault;
        std::vector<std::uint8_t> key;
        qsizetype index;
    };
    const auto collator = userCollator();
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(profiles.size()));
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const QString& name = profiles[i].name;
        entries.push_back({name != defaultName,
                           collator ? sortKey(*collator, name) : std::vector<std::uint8_t>{}, i});
    }
    // Names the collation calls equal ("dev" and "DEV") fall back to their code units, so
    // the order never depends on hash iteration.
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.notDefault != b.notDefault)
            return b.notDefault;
        if (a.key != b.key)
            return a.key < b.key;
        return profiles[a.index].name < profiles[b.index].name;
    });
    QList<AWSProfile> sorted;
    sorted.reserve(profiles.size());
    for (const Entry& entry : entries)
        sorted.push_back(std::move(profiles[entry.index]));
    profiles = std::move(sorted);
}

} // namespace

namespace AWSProfiles {

QUrl configURL() {
    return fileFromEnvironment("AWS_CONFIG_FILE", QStringLiteral("/.aws/config"));
}

QUrl credentialsURL() {
    return fileFromEnvironment("AWS_SHARED_CREDENTIALS_FILE", QStringLiteral("/.aws/credentials"));
}

QList<AWSProfile> load() {
    return loadNoting().profiles;
}

Loaded loadNoting() {
    Loaded loaded;
    const QString config = readText(configURL(), &loaded.notes);
    const QString credentials = readText(credentialsURL(), &loaded.notes);
    loaded.profiles = merge(parseINI(config), sectionNames(credentials));
    return loaded;
}

Sections parseINI(QStringView text) {
    Sections sections;
    std::optional<QString> current;
    forEachLine(text, [&](QStringView line) {
        const QStringView trimmed = trimBlanks(line);
        if (trimmed.isEmpty() || trimmed.front() == u'#' || trimmed.front() == u';')
            return;
        if (const auto name = sectionHeader(trimmed)) {
            current = name->toString();
            if (!sections.contains(*current))
                sections.insert(*current, {});
            return;
        }
        // Indented lines are nested sub-settings ("s3 =" and the lines under it).
        if (!current || line.front().isSpace())
            return;
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals < 0)
            return;
        sections[*current].insert(trimBlanks(trimmed.first(equals)).toString(),
                                  trimBlanks(trimmed.sliced(equals + 1)).toString());
    });
    return sections;
}

const QHash<QString, QString>* profileSection(const Sections& config, const QString& profile) {
    if (profile == defaultName) {
        const auto found = config.constFind(defaultName);
        if (found != config.cend())
            return &*found;
    }
    const QString prefix = u"profile "_s;
    for (auto section = config.cbegin(); section != config.cend(); ++section)
        if (section.key().startsWith(prefix) &&
            trimBlanks(QStringView(section.key()).sliced(prefix.size())) == profile)
            return &*section;
    return nullptr;
}

QStringList sectionNames(QStringView text) {
    QStringList names;
    forEachLine(text, [&](QStringView line) {
        if (const auto name = sectionHeader(trimBlanks(line)))
            names.push_back(name->toString());
    });
    return names;
}

QList<AWSProfile> merge(const Sections& config, const QStringList& credentialProfiles) {
    const QString prefix = QStringLiteral("profile ");
    // Several sections can name one profile: [default] and [profile default], or
    // [profile dev] and [profile  dev]. The lowest rank wins: the canonical header, then other
    // spellings by section name, then a bare [default], so hash order never decides.
    struct Chosen {
        AWSProfile profile;
        int rank;
        QString sectionName;
    };
    QHash<QString, Chosen> chosen;
    for (auto section = config.cbegin(); section != config.cend(); ++section) {
        const QString& sectionName = section.key();
        QString name;
        int rank = 0;
        if (sectionName == defaultName) {
            name = defaultName;
            rank = 2;
        } else if (sectionName.startsWith(prefix)) {
            name = trimBlanks(QStringView(sectionName).sliced(prefix.size())).toString();
            rank = sectionName.size() == prefix.size() + name.size() ? 0 : 1;
        } else {
            continue;
        }
        const auto existing = chosen.constFind(name);
        if (existing != chosen.cend() &&
            std::tie(existing->rank, existing->sectionName) < std::tie(rank, sectionName))
            continue;
        const QHash<QString, QString>& keys = section.value();
        const auto region = keys.constFind(QStringLiteral("region"));
        chosen.insert(name, Chosen{AWSProfile{name,
                                              region != keys.cend() ? std::optional(region.value())
                                                                    : std::nullopt,
                                              loginKind(keys)},
                                   rank, sectionName});
    }

    QList<AWSProfile> profiles;
    profiles.reserve(chosen.size() + credentialProfiles.size());
    QSet<QString> names;
    for (const Chosen& entry : std::as_const(chosen)) {
        profiles.push_back(entry.profile);
        names.insert(entry.profile.name);
    }
    // The config file wins over the credentials file, whose names carry no "profile " prefix.
    for (const QString& name : credentialProfiles) {
        if (!names.contains(name)) {
            names.insert(name);
            profiles.push_back(AWSProfile{name, std::nullopt, LoginKind::other});
        }
    }
    sortProfiles(profiles);
    return profiles;
}

} // namespace AWSProfiles
