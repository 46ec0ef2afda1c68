#pragma once

#include <QWidget>

class AppState;
class ClampedLabel;
class ElidedLabel;
class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The top of the panel: which profile and region, a refresh button, and who the user is signed
// in as, or what to do about it.
class HeaderView final : public QWidget {
    Q_OBJECT

public:
    explicit HeaderView(AppState& state, QWidget* parent = nullptr);

Q_SIGNALS:
    // "Find Accounts…" in the profile menu, for a profile that signs in through IAM Identity
    // Center.
    void findAccountsRequested(const QString& profile);

private:
    QWidget* makeContextRow();
    QWidget* makeChecking();
    QWidget* makeSignedIn();
    QWidget* makeLoggingIn();
    QWidget* makeFailed();
    // Fills m_spendSlot inside the signed-in block.
    void makeSpendLine(QWidget* block);

    void renderProfiles();
    void renderRegion();
    void renderIdentity();
    void renderSpend();

    AppState& m_state;

    QToolButton* m_profileButton = nullptr;
    QMenu* m_profileMenu = nullptr;
    // The region, or "All Regions", as a menu of the two.
    QToolButton* m_region = nullptr;
    QMenu* m_regionMenu = nullptr;
    QToolButton* m_refresh = nullptr;

    // One block per sign-in state; only the current one is shown.
    QWidget* m_checking = nullptr;
    QWidget* m_signedIn = nullptr;
    QLabel* m_account = nullptr;
    ElidedLabel* m_role = nullptr;
    // The spend line under the identity: costs loading, unavailable, or the month's spend.
    QVBoxLayout* m_spendSlot = nullptr;
    QLabel* m_costsLoading = nullptr;
    QLabel* m_costsUnavailable = nullptr;
    // Opens the spend-history panel; its label is the month's spend.
    QAbstractButton* m_spend = nullptr;
    QLabel* m_thisMonth = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_since = nullptr;
    QLabel* m_chartMark = nullptr;
    QWidget* m_loggingIn = nullptr;
    QWidget* m_failed = nullptr;
    QPushButton* m_login = nullptr;
    ClampedLabel* m_message = nullptr;
};
