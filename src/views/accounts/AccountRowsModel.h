#pragma once

#include <QAbstractTableModel>

class AccountFinder;

// The finder's lines that match the filter, as a table: a tick box with the account, its id,
// the role, and the profile name (editable once ticked) or the profile that has it already.
class AccountRowsModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { account, accountId, role, profile };
    static constexpr int columns = 4;

    explicit AccountRowsModel(AccountFinder& finder, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The finder's index of a row, -1 for none.
    [[nodiscard]] qsizetype pairIndex(int row) const;

private:
    // Lines and filter changes come in bursts while roles load; one reset covers a burst.
    void scheduleReset();

    AccountFinder& m_finder;
    bool m_resetPending = false;
};
