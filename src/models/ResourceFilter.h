#pragma once

#include "core/Resource.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

// What the Overview's search field asks for. The text splits at blanks into terms that must all
// match. A plain word matches a resource whose name, id, status word, the service's own status,
// detail line or any tag key or value contains it. "key=value" matches a tag with that key and
// exactly that value, "key:value" one whose value starts with it, and "key:" one with that key
// whatever its value; these also match as plain words, so an ARN or a time can be searched for.
// Everything is compared folded: without case, accents or compatibility forms, as a collation
// of primary strength compares, and never as a pattern.
class ResourceFilter {
public:
    // A resource's texts folded once, so each keystroke only searches.
    struct Searchable {
        QString text; // every searched field, one per line
        QList<std::pair<QString, QString>> tags;

        [[nodiscard]] static Searchable of(const Resource& resource);
    };

    ResourceFilter() = default;
    explicit ResourceFilter(QStringView text);

    [[nodiscard]] bool isEmpty() const noexcept { return m_terms.isEmpty(); }
    [[nodiscard]] bool matches(const Searchable& resource) const;
    [[nodiscard]] bool matches(const Resource& resource) const;
    // Where the terms occur in a shown text, as sorted, disjoint (start, length) pairs.
    [[nodiscard]] QList<std::pair<qsizetype, qsizetype>> highlights(QStringView text) const;

    // The text as it is compared.
    [[nodiscard]] static QString fold(QStringView text);

    friend bool operator==(const ResourceFilter&, const ResourceFilter&) = default;

private:
    struct Term {
        enum class Kind { word, tagEquals, tagPrefix };
        Kind kind = Kind::word;
        QString word; // the whole term, folded
        QString key;
        QString value;

        friend bool operator==(const Term&, const Term&) = default;
    };

    [[nodiscard]] static bool matches(const Term& term, const Searchable& resource);

    QList<Term> m_terms;
};
