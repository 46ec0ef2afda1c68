#pragma once

#include "models/AccountFinder.h"

#include <QString>
#include <QWidget>

class AccountRowsModel;
class AppState;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// "Find Accounts…": what one IAM Identity Center sign-in reaches, with the picked account and
// role pairs added to the aws tool's config as profiles, and the ones added so removable.
class AccountsWindow final : public QWidget {
    Q_OBJECT

public:
    // services fill in what the state does not decide: the runner is always the state's.
    AccountsWindow(AppState& state, QString profile, AccountFinder::Services services = {},
                   QWidget* parent = nullptr);
    ~AccountsWindow() override;

    [[nodiscard]] const QString& profile() const noexcept { return m_profile; }
    // Null when the aws tool was not found.
    [[nodiscard]] AccountFinder* finder() const noexcept { return m_finder; }

private:
    QWidget* makeStatusRow();
    QWidget* makeAddedRow();
    void renderStatus();
    void renderAdditions();
    void renderAdded();
    void removeClicked();

    AppState& m_state;
    QString m_profile;
    AccountFinder* m_finder = nullptr;
    AccountRowsModel* m_rows = nullptr;

    QLabel* m_status = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_cancel = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_tickAll = nullptr;
    QTableView* m_table = nullptr;
    int m_scroll = 0;        // the list's place before a reset
    bool m_searched = false; // a search is waiting for its reset
    QLineEdit* m_region = nullptr;
    QLabel* m_previewTitle = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QLabel* m_blocker = nullptr;
    QPushButton* m_add = nullptr;
    QComboBox* m_added = nullptr;
    QPushButton* m_remove = nullptr;
    // The profile a first click on Remove asked about; a second click removes it.
    QString m_confirming;
    QLabel* m_notice = nullptr;
};
