// Key and prefix text from a listing: the local names must be safe file names.
#include "FuzzCheck.h"
#include "services/S3Path.h"

#include <climits>

namespace {

void check(const QString& key) {
    const QString name = S3Path::localFileName(key);
    FUZZ_CHECK(!name.isEmpty(), key);
    FUZZ_CHECK(!name.contains(u'/'), key);
    FUZZ_CHECK(!name.contains(QChar(0)), key);
    FUZZ_CHECK(name != u"." && name != u"..", key);
    FUZZ_CHECK(name.toUtf8().size() <= NAME_MAX, key);

    // A key's path below a download folder never leaves it, and is stable.
    const QString safe = S3Path::safeRelativePath(key);
    for (const QString& piece : safe.split(u'/')) {
        FUZZ_CHECK(!piece.isEmpty() && piece != u"." && piece != u"..", key);
        FUZZ_CHECK(!piece.contains(QChar(0)) && piece.toUtf8().size() <= NAME_MAX, key);
    }
    FUZZ_CHECK(S3Path::safeRelativePath(safe) == safe, key);

    const QString plain = S3Path::fileName(key);
    FUZZ_CHECK(!plain.isEmpty() && !plain.contains(u'/'), key);

    const QList<S3Path::Crumb> crumbs = S3Path::breadcrumbs(key);
    FUZZ_CHECK(crumbs.size() == key.count(u'/'), key);
    for (const S3Path::Crumb& crumb : crumbs) {
        FUZZ_CHECK(crumb.prefix.endsWith(u'/') && key.startsWith(crumb.prefix), key);
        FUZZ_CHECK(!crumb.name.isEmpty() && !crumb.name.contains(u'/'), key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(QString::fromUtf8(fuzzBytes(data, size)));
    check(fuzzUtf16(data, size));
    return 0;
}
