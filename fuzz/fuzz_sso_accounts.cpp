// The answers of "sso list-accounts" and "sso list-account-roles", and the profile names and
// config text built from them. The first byte picks the answer; the rest is the tool's JSON.
#include "FuzzCheck.h"
#include "core/ConfigEdit.h"
#include "core/JSONDecoder.h"
#include "core/ProfileNames.h"
#include "services/SsoAccounts.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Whatever the answer says, a proposed name is valid and new, and an added section reads back.
void propose(const QString& account, const QString& id, const QString& role) {
    QSet<QString> taken{ProfileNames::key(u"default"_s)};
    for (int i = 0; i < 3; ++i) {
        const QString name = ProfileNames::propose(account, id, role, taken);
        FUZZ_CHECK(ProfileNames::isValid(name), name);
        FUZZ_CHECK(!taken.contains(ProfileNames::key(name)), name);
        taken.insert(ProfileNames::key(name));
    }
    const ConfigEdit::SsoProfile profile{ProfileNames::propose(account, id, role, taken),
                                         u"corp"_s,
                                         {},
                                         {},
                                         id,
                                         role,
                                         u"eu-west-1"_s};
    if (!ConfigEdit::isWritable(profile))
        return;
    const QByteArray config = "[default]\nregion = us-east-1\n"_ba;
    const QByteArray added = ConfigEdit::add(config, {profile});
    FUZZ_CHECK(!ConfigEdit::problem(added), QString::fromUtf8(added));
    FUZZ_CHECK(ConfigEdit::addedProfiles(added) == QStringList{profile.name}, profile.name);
    FUZZ_CHECK(ConfigEdit::remove(added, profile.name) == config, profile.name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArray json = fuzzBytes(data + 1, size - 1);
    try {
        if (data[0] % 2 == 0) {
            const auto page = JSON::decode<SsoAccounts::AccountPage>(json);
            for (const auto& account : page.accountList)
                propose(account.accountName, account.accountId, u"Admin"_s);
        } else {
            const auto page = JSON::decode<SsoAccounts::RolePage>(json);
            for (const auto& role : page.roleList)
                propose(u"Acme"_s, role.accountId.value_or(QString()), role.roleName);
        }
    } catch (const DecodingError&) {
    }
    return 0;
}
