#pragma once

#include "core/HistoryEntry.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QWidget>

class AppState;
class HistoryStore;
class QLabel;
class QListView;
class QStackedWidget;

// The history store's entries as a list model, newest first. A new record arrives as inserted
// rows at the top (and removed ones at the end), so the list keeps its scroll position.
class HistoryModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    explicit HistoryModel(HistoryStore& store, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the short command; tool tip: the full command; EntryRole: the HistoryEntry.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void follow();

    QPointer<HistoryStore> m_store;
    QList<HistoryEntry> m_entries; // what the attached views have been told about
};

// The "History" tab: how many commands, "Clear", and one row per recorded run.
class HistoryView final : public QWidget {
    Q_OBJECT

public:
    explicit HistoryView(AppState& state, QWidget* parent = nullptr);

    [[nodiscard]] QListView* list() const noexcept { return m_list; }

private:
    void render();
    void showMenu(const QPoint& position);

    AppState& m_state;
    HistoryModel* m_model;
    QStackedWidget* m_pages;
    QWidget* m_empty;
    QWidget* m_filled;
    QLabel* m_count;
    QListView* m_list;
};
