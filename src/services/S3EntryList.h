#pragma once

#include "services/S3Entry.h"
#include "services/S3Listing.h"

#include <QList>
#include <QString>

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>

// The sorted rows of one level, grown a page at a time. Immutable and implicitly shared, so a
// copy is cheap and a view can take the whole list on every change. Each row's collation key
// and folded name are computed once, when its page is merged in; a merge sorts only the new
// page and splices it into the order already built. Safe to build on any thread.
class S3EntryList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = S3Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const S3Entry*;
        using reference = const S3Entry&;

        const_iterator() noexcept = default;
        const_iterator(const S3EntryList* list, qsizetype index) noexcept
            : m_list(list), m_index(index) {}

        reference operator*() const { return m_list->at(m_index); }
        pointer operator->() const { return &m_list->at(m_index); }
        reference operator[](difference_type n) const { return m_list->at(m_index + n); }
        const_iterator& operator++() noexcept { return ++m_index, *this; }
        const_iterator operator++(int) noexcept { return {m_list, m_index++}; }
        const_iterator& operator--() noexcept { return --m_index, *this; }
        const_iterator operator--(int) noexcept { return {m_list, m_index--}; }
        const_iterator& operator+=(difference_type n) noexcept { return m_index += n, *this; }
        const_iterator& operator-=(difference_type n) noexcept { return m_index -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) noexcept {
            return it += n;
        }
        friend const_iterator operator+(difference_type n, const_iterator it) noexcept {
            return it += n;
        }
        friend const_iterator operator-(const_iterator it, difference_type n) noexcept {
            return it -= n;
        }
        friend difference_type operator-(const const_iterator& a,
                                         const const_iterator& b) noexcept {
            return a.m_index - b.m_index;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
            return a.m_index == b.m_index;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) noexcept {
            return a.m_index <=> b.m_index;
        }

    private:
        const S3EntryList* m_list = nullptr;
        qsizetype m_index = 0;
    };

    S3EntryList() noexcept = default;

    [[nodiscard]] qsizetype size() const noexcept;
    [[nodiscard]] bool isEmpty() const noexcept { return size() == 0; }
    // Folder rows come first; this many.
    [[nodiscard]] qsizetype folderCount() const noexcept;
    [[nodiscard]] const S3Entry& at(qsizetype index) const;
    [[nodiscard]] const S3Entry& operator[](qsizetype index) const { return at(index); }
    [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
    [[nodiscard]] const_iterator end() const noexcept { return {this, size()}; }

    // The index of the first row with this key, or -1.
    [[nodiscard]] qsizetype indexOf(const QString& key) const;
    // The first row with this key, or null.
    [[nodiscard]] const S3Entry* find(const QString& key) const;
    [[nodiscard]] QList<S3Entry> toList() const;

    // This list with the rows of page under prefix merged in (this list stays as it is). Rows
    // of the page sort after equal rows already here, and among themselves in page order.
    [[nodiscard]] S3EntryList merged(const S3Listing& page, const QString& prefix) const;

    // The rows whose names contain text, ignoring case and accents; all rows for blank text.
    [[nodiscard]] S3EntryList filtered(const QString& text) const;

    // Lower-cased, accents stripped: what filtered() compares.
    [[nodiscard]] static QString folded(const QString& text);

    // Same rows in the same order.
    friend bool operator==(const S3EntryList& a, const S3EntryList& b);

private:
    struct Row;
    struct Data;

    explicit S3EntryList(std::shared_ptr<const Data> data) noexcept : d(std::move(data)) {}

    std::shared_ptr<const Data> d;
};
