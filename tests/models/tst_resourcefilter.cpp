/*
 * Table-driven tests for ResourceFilter. A query is split on blanks, tabs and line breaks into
 * words, and every word must appear somewhere in the folded id, name, detail, status word, service
 * status text or tags of a Resource; words of the form key=value or key:prefix test a single tag,
 * and pattern characters are plain text. matches is checked on a Resource and again on the folded
 * Searchable form, highlights must return (start, length) ranges in the unfolded text, and fold
 * must drop case, accents and width.
 */
#include "core/Resource.h"
#include "models/ResourceFilter.h"

#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;

using Ranges = QList<std::pair<qsizetype, qsizetype>>;
using Tags = QList<Resource::Tag>;

Q_DECLARE_METATYPE(Tags)
Q_DECLARE_METATYPE(ResourceStatus)

namespace {

// Defaults give every resource the id "i-0abc12" and the status text "running", which is why the
// "id" row can match "0abc" on web.
Resource resource(const QString& name, const QString& detail = {}, Tags tags = {},
                  ResourceStatus status = ResourceStatus::running,
                  const QString& statusText = u"running"_s, const QString& id = u"i-0abc12"_s) {
    return Resource{.id = id,
                    .name = name,
                    .detail = detail,
                    .status = status,
                    .statusText = statusText,
                    .actions = {},
                    .scope = std::nullopt,
                    .tags = std::move(tags)};
}

} // namespace

class TestResourceFilter final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matches_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<Resource>("resource");
        QTest::addColumn<bool>("expected");

        // Most rows reuse web: a name, a detail line and two tags, env and team.
        const Resource web = resource(u"web-1"_s, u"i-0abc12 · t3.micro · 54.210.1.9"_s,
                                      {{u"env"_s, u"production"_s}, {u"team"_s, u"Payments"_s}});
        // An empty or blank-only query matches everything.
        QTest::newRow("nothing typed") << u""_s << web << true;
        QTest::newRow("only blanks") << u" \t\n "_s << web << true;
        QTest::newRow("name") << u"web"_s << web << true;
        QTest::newRow("id") << u"0abc"_s << web << true;
        QTest::newRow("detail") << u"t3.micro"_s << web << true;
        // "changing" is absent from the name, id and "modifying", so it can only come from the
        // transitioning status itself.
        QTest::newRow("status word")
            << u"changing"_s
            << resource(u"db"_s, {}, {}, ResourceStatus::transitioning, u"modifying"_s) << true;
        QTest::newRow("service's own status")
            << u"modifying"_s
            << resource(u"db"_s, {}, {}, ResourceStatus::transitioning, u"modifying"_s) << true;
        // The tag value "Payments" matches in lower case, and the key team is also searchable as a
        // plain word.
        QTest::newRow("tag value as a word") << u"payments"_s << web << true;
        QTest::newRow("tag key as a word") << u"team"_s << web << true;
        QTest::newRow("absent") << u"db"_s << web << false;
        QTest::newRow("case") << u"WEB-1"_s << web << true;
        QTest::newRow("every word must match") << u"web micro"_s << web << true;
        // Words are joined by AND: "nano" is nowhere in web, so the row fails.
        QTest::newRow("one word missing") << u"web nano"_s << web << false;
        QTest::newRow("words in any order") << u"54.210 WEB"_s << web << true;
        QTest::newRow("words split by tab and line") << u"web\tmicro\npayments"_s << web << true;

        // Accents and compatibility forms compare as their base letters.
        QTest::newRow("accent in resource") << u"cafe"_s << resource(u"Café-api"_s) << true;
        QTest::newRow("accent in query") << u"CAFÉ"_s << resource(u"cafe-api"_s) << true;
        // The e is followed by a combining acute accent; folding must drop the mark so the name
        // reads "cafe".
        QTest::newRow("decomposed accent") << u"café"_s << resource(u"Cafe\u0301"_s) << true;
        QTest::newRow("full-width letters") << u"ｗｅｂ"_s << web << true;
        // Only accents are ignored; o against e still differs.
        QTest::newRow("different letter") << u"cafo"_s << resource(u"Café"_s) << false;

        // Tag forms.
        QTest::newRow("key=value exact") << u"env=production"_s << web << true;
        // With = the folded value must equal the whole tag value, so "prod" misses "production".
        QTest::newRow("key=value is no prefix") << u"env=prod"_s << web << false;
        QTest::newRow("key=value folded") << u"TEAM=payments"_s << web << true;
        QTest::newRow("key:prefix") << u"env:prod"_s << web << true;
        QTest::newRow("key:prefix wrong") << u"env:stag"_s << web << false;
        // An empty prefix after : accepts any value, but the key must exist.
        QTest::newRow("key: any value") << u"team:"_s << web << true;
        QTest::newRow("key: missing key") << u"owner:"_s << web << false;
        // Key and value must belong to the same tag.
        QTest::newRow("value under another key") << u"team=production"_s << web << false;
        // Matches only when the query is read as key "aws:cloudformation:stack-name" with prefix
        // "orders", so the colons inside the key must not end it.
        QTest::newRow("key holding colons")
            << u"aws:cloudformation:stack-name:orders"_s
            << resource(u"x"_s, {}, {{u"aws:cloudformation:stack-name"_s, u"orders-prod"_s}})
            << true;
        // Splitting at the first = gives key "query" and value "a=b", the only reading that
        // matches this tag.
        QTest::newRow("value holding =")
            << u"query=a=b"_s << resource(u"x"_s, {}, {{u"query"_s, u"a=b"_s}}) << true;
        // Either side of = may be empty: an empty key or an empty value is matched as such.
        QTest::newRow("empty key")
            << u"=orphan"_s << resource(u"x"_s, {}, {{u""_s, u"orphan"_s}}) << true;
        QTest::newRow("empty value")
            << u"flag="_s << resource(u"x"_s, {}, {{u"flag"_s, u""_s}}) << true;
        // "env=" asks for an empty value exactly, so "production" does not match.
        QTest::newRow("empty value wanted, value present") << u"env="_s << web << false;
        QTest::newRow("unicode value")
            << u"チーム:東京"_s << resource(u"x"_s, {}, {{u"チーム"_s, u"東京リージョン"_s}})
            << true;
        QTest::newRow("emoji value")
            << u"🚀"_s << resource(u"x"_s, {}, {{u"icon"_s, u"🚀 launch"_s}}) << true;
        // No tag has a key like this, so the row passes only because the whole text also counts as
        // a plain word, found in the id.
        QTest::newRow("ARN as a word")
            << u"arn:aws:ecs:eu-west-1:123456789012:service/a/api"_s
            << resource(u"api"_s, {}, {}, ResourceStatus::running, u"active"_s,
                        u"arn:aws:ecs:eu-west-1:123456789012:service/a/api"_s)
            << true;

        // Pattern characters are text.
        QTest::newRow("dot star is no pattern") << u"web.*"_s << web << false;
        // The literal text ".*" in the name matches.
        QTest::newRow("dot star as text") << u"web.*"_s << resource(u"web.*-1"_s) << true;
        QTest::newRow("brackets") << u"[a-z]+"_s << web << false;
        // An unbalanced parenthesis would break a regular expression; here it is found as text.
        QTest::newRow("unbalanced bracket") << u"(api"_s << resource(u"svc (api)"_s) << true;
        QTest::newRow("backslash") << u"\\d"_s << resource(u"c:\\data"_s) << true;
        QTest::newRow("caret and dollar") << u"^web$"_s << web << false;

        // What a paste can bring.
        QTest::newRow("2,000 characters") << QString(2000, u'x') << web << false;
        // 500 copies of one word, every one present in web.
        QTest::newRow("2,000 characters of one repeated word")
            << u"web "_s.repeated(500) << web << true;
        // Matches web, which holds no such mark, just as an empty query does.
        QTest::newRow("a lone combining mark") << u"\u0301"_s << web << true;
        // A lone high surrogate matches nothing and must not break folding.
        QTest::newRow("unpaired surrogate") << QString(QChar(0xD800)) << web << false;
    }

    // Every row is checked twice; for empty filters the second check is short-circuited to true,
    // which equals expected because every blank query expects a match.
    void matches() {
        QFETCH(QString, query);
        QFETCH(Resource, resource);
        QFETCH(bool, expected);
        const ResourceFilter filter(query);
        QCOMPARE(filter.matches(resource), expected);
        // The folded form the list keeps answers the same.
        QCOMPARE(filter.isEmpty() || filter.matches(ResourceFilter::Searchable::of(resource)),
                 expected);
    }

    // Ranges are (start, length) in UTF-16 units of the text as shown, not of its folded form.
    void highlights_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ranges>("expected");

        QTest::newRow("one word") << u"web"_s << u"my-web-1"_s << Ranges{{3, 3}};
        QTest::newRow("every occurrence") << u"ab"_s << u"ab-ab"_s << Ranges{{0, 2}, {3, 2}};
        QTest::newRow("case") << u"WEB"_s << u"Web"_s << Ranges{{0, 3}};
        // In "Le Café" the C is at 3 and é is one unit, so the range is (3, 4).
        QTest::newRow("accent") << u"cafe"_s << u"Le Café"_s << Ranges{{3, 4}};
        // The range (0, 5) takes in the trailing combining mark but not the "!".
        QTest::newRow("decomposed accent keeps its mark")
            << u"cafe"_s << u"Cafe\u0301!"_s << Ranges{{0, 5}};
        // The rocket at index 3 is a surrogate pair, so its length is 2.
        QTest::newRow("surrogate pair whole") << u"🚀"_s << u"go 🚀 now"_s << Ranges{{3, 2}};
        // "we" covers (0, 2) and "eb" covers (1, 2); overlapping ranges merge into (0, 3).
        QTest::newRow("overlapping words join") << u"we eb"_s << u"web"_s << Ranges{{0, 3}};
        // The value of a key=value word lights up like a plain word, while a bare "key:" lights
        // nothing.
        QTest::newRow("tag value lights up") << u"env=prod"_s << u"prod · x"_s << Ranges{{0, 4}};
        QTest::newRow("tag key alone lights nothing") << u"env:"_s << u"environment"_s << Ranges{};
        QTest::newRow("no match") << u"db"_s << u"web"_s << Ranges{};
        QTest::newRow("nothing typed") << u""_s << u"web"_s << Ranges{};
        QTest::newRow("pattern characters") << u".*"_s << u"a.*b"_s << Ranges{{1, 2}};
        // Each full-width letter is one UTF-16 unit, so (0, 3) maps back onto the original.
        QTest::newRow("full-width text") << u"web"_s << u"ｗｅｂ"_s << Ranges{{0, 3}};
    }

    void highlights() {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(Ranges, expected);
        QCOMPARE(ResourceFilter(query).highlights(text), expected);
    }

    void foldIgnoresCaseAccentsAndWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << u"Web-1"_s << u"web-1"_s;
        QTest::newRow("accents") << u"Ärger Être"_s << u"arger etre"_s;
        QTest::newRow("full width") << u"ＡＢＣ"_s << u"abc"_s;
        // The ligature folds to two letters, so folded text can be longer than its source.
        QTest::newRow("ligature") << u"ﬁle"_s << u"file"_s;
        // Both capital sigmas, including the final one, fold to σ, and the accent on Ί is dropped.
        QTest::newRow("greek") << u"ΣΊΣΥΦΟΣ"_s << u"σισυφοσ"_s;
        QTest::newRow("cjk unchanged") << u"東京"_s << u"東京"_s;
        QTest::newRow("emoji unchanged") << u"🚀"_s << u"🚀"_s;
    }

    void foldIgnoresCaseAccentsAndWidth() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ResourceFilter::fold(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestResourceFilter)
#include "tst_resourcefilter.moc"
