#pragma once

#include "core/HistoryEntry.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

class AppState;
class HistoryRowDelegate;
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
    ~HistoryView() override;

    [[nodiscard]] QListView* list() const noexcept { return m_list; }
    // Whether the relative times are being kept current, and how often.
    [[nodiscard]] const QTimer& clock() const noexcept { return m_clock; }

    // How long the relative times may stand when the newest entry is age old: they count
    // seconds for the first minute, then minutes and more.
    [[nodiscard]] static std::chrono::milliseconds refreshInterval(std::chrono::seconds age);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void tick();
    void showMenu(const QPoint& position);

    AppState& m_state;
    HistoryModel* m_model;
    QStackedWidget* m_pages;
    QWidget* m_empty;
    QWidget* m_filled;
    QLabel* m_count;
    QListView* m_list;
    HistoryRowDelegate* m_delegate;
    QTimer m_clock;
    QMetaObject::Connection m_focusWatch;
};
