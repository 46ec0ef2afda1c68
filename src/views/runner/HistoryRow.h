#pragma once

#include "core/HistoryEntry.h"
#include "core/UserLocale.h"

#include <QDateTime>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <unicode/locid.h>

// One recorded run as the history list reads it.
struct HistoryRow {
    HistoryEntry entry;

    // The command without its leading "aws " and without the profile, region and output options
    // that end every call the app makes itself; commands typed in the runner keep theirs.
    [[nodiscard]] QString shortCommand() const;
    // The detail line's parts: when (relative to now), "·", the duration ("0.4s") and, for a
    // failed run only, "· exit N".
    [[nodiscard]] QStringList
    details(const QDateTime& now,
            const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::time)) const;

    // Puts command on the clipboard as plain text.
    static void copyCommand(const QString& command);

    // date relative to now in words with short units: "now", "5 min. ago", "yesterday",
    // "last wk.". The largest whole calendar unit between the two wins.
    [[nodiscard]] static QString
    relativeDate(const QDateTime& date, const QDateTime& now,
                 const icu::Locale& locale = UserLocale::forCategory(UserLocale::Category::time));
};

// Draws HistoryRow for the entries of a HistoryModel, and offers the command as selectable text
// when a row is clicked.
class HistoryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int horizontalInset = 14;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;
    [[nodiscard]] QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the keyboard brought focus into the list: only then does the current row show a
    // focus ring, as a click opens the command for selecting rather than moving focus.
    void setKeyboardFocus(bool shown) noexcept { m_keyboardFocus = shown; }
    [[nodiscard]] bool keyboardFocus() const noexcept { return m_keyboardFocus; }

private:
    // The row whose command shows in the selectable box, which draws it instead of the row.
    mutable QPersistentModelIndex m_open;
    bool m_keyboardFocus = false;
};
