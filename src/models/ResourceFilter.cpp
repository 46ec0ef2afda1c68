#include "models/ResourceFilter.h"

#include <QChar>

#include <algorithm>

namespace {

// Folds one code point onto out and notes, per folded unit, where it came from.
void foldInto(char32_t code, qsizetype source, QString& out, QList<qsizetype>* origins) {
    const qsizetype before = out.size();
    if (code < 0x80) {
        out += QChar(code >= u'A' && code <= u'Z' ? code + (u'a' - u'A') : code);
    } else {
        const QString decomposed =
            QString::fromUcs4(&code, 1).normalized(QString::NormalizationForm_KD);
        for (const QChar c : decomposed)
            if (c.category() != QChar::Mark_NonSpacing)
                out += c;
        // Case folding after the marks are gone: the base letters are what compare.
        QString folded = out.sliced(before).toCaseFolded();
        out.truncate(before);
        out += folded;
    }
    if (origins)
        origins->insert(origins->size(), out.size() - before, source);
}

QString foldMapped(QStringView text, QList<qsizetype>* origins) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype start = i;
        char32_t code = text[i].unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        ++i;
        foldInto(code, start, out, origins);
    }
    return out;
}

} // namespace

QString ResourceFilter::fold(QStringView text) {
    return foldMapped(text, nullptr);
}

ResourceFilter::Searchable ResourceFilter::Searchable::of(const Resource& resource) {
    Searchable searchable;
    QString all = resource.name + u'\n' + resource.id + u'\n' + statusWord(resource.status) +
                  u'\n' + resource.statusText + u'\n' + resource.detail + u'\n' + resource.region;
    searchable.tags.reserve(resource.tags.size());
    for (const Resource::Tag& tag : resource.tags) {
        all += u'\n' + tag.key + u'\n' + tag.value;
        searchable.tags.emplaceBack(fold(tag.key), fold(tag.value));
    }
    searchable.text = fold(all);
    return searchable;
}

ResourceFilter::ResourceFilter(QStringView text) {
    // Any blank splits, so a pasted tab or line break is no part of a word.
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        qsizetype end = i;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QStringView piece = text.sliced(i, end - i);
        i = end;
        if (piece.isEmpty())
            continue;
        Term term;
        term.word = fold(piece);
        if (term.word.isEmpty())
            continue;
        // Keys may hold colons ("aws:cloudformation:stack-name"), so a colon form splits at
        // its last one; values may hold '=', so the other splits at its first.
        if (const auto equals = term.word.indexOf(u'='); equals >= 0) {
            term.kind = Term::Kind::tagEquals;
            term.key = term.word.first(equals);
            term.value = term.word.sliced(equals + 1);
        } else if (const auto colon = term.word.lastIndexOf(u':'); colon >= 0) {
            term.kind = Term::Kind::tagPrefix;
            term.key = term.word.first(colon);
            term.value = term.word.sliced(colon + 1);
        }
        // A pasted wall of text repeats itself; each term need only be tried once.
        if (!m_terms.contains(term))
            m_terms << term;
    }
}

bool ResourceFilter::matches(const Term& term, const Searchable& resource) {
    if (resource.text.contains(term.word))
        return true;
    switch (term.kind) {
    case Term::Kind::word:
        return false;
    case Term::Kind::tagEquals:
        return std::ranges::any_of(resource.tags, [&term](const auto& tag) {
            return tag.first == term.key && tag.second == term.value;
        });
    case Term::Kind::tagPrefix:
        return std::ranges::any_of(resource.tags, [&term](const auto& tag) {
            return tag.first == term.key && tag.second.startsWith(term.value);
        });
    }
    return false;
}

bool ResourceFilter::matches(const Searchable& resource) const {
    return std::ranges::all_of(m_terms,
                               [&resource](const Term& term) { return matches(term, resource); });
}

bool ResourceFilter::matches(const Resource& resource) const {
    return isEmpty() || matches(Searchable::of(resource));
}

QList<std::pair<qsizetype, qsizetype>> ResourceFilter::highlights(QStringView text) const {
    if (m_terms.isEmpty() || text.isEmpty())
        return {};
    QList<qsizetype> origins;
    const QString folded = foldMapped(text, &origins);
    // Marks every source unit covered by an occurrence of some term, then joins them.
    QList<bool> marked(text.size(), false);
    for (const Term& term : m_terms) {
        // A tag form shows where its value appears: "env=prod" lights "prod" in a detail.
        for (const QString& needle : {term.word, term.value}) {
            if (needle.isEmpty() || needle.size() > folded.size())
                continue;
            for (qsizetype at = folded.indexOf(needle); at >= 0;
                 at = folded.indexOf(needle, at + 1)) {
                const qsizetype first = origins[at];
                // Up to the next source character, so a pair of surrogates stays whole.
                qsizetype next = at + needle.size();
                while (next < origins.size() && origins[next] == origins[next - 1])
                    ++next;
                const qsizetype end = next < origins.size() ? origins[next] : text.size();
                for (qsizetype i = first; i < end; ++i)
                    marked[i] = true;
            }
            if (term.kind == Term::Kind::word)
                break;
        }
    }
    QList<std::pair<qsizetype, qsizetype>> ranges;
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (!marked[i])
            continue;
        qsizetype end = i;
        while (end < marked.size() && marked[end])
            ++end;
        ranges.emplaceBack(i, end - i);
        i = end;
    }
    return ranges;
}
