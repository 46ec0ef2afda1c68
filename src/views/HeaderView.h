#pragma once

#include <QWidget>

class AppState;
class ClampedLabel;
class ElidedLabel;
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

private:
    QWidget* makeContextRow();
    QWidget* makeChecking();
    QWidget* makeSignedIn();
    QWidget* makeLoggingIn();
    QWidget* makeFailed();

    void renderProfiles();
    void renderRegion();
    void renderIdentity();

    AppState& m_state;

    QToolButton* m_profileButton = nullptr;
    QMenu* m_profileMenu = nullptr;
    QLabel* m_region = nullptr;
    QToolButton* m_refresh = nullptr;

    // One block per sign-in state; only the current one is shown.
    QWidget* m_checking = nullptr;
    QWidget* m_signedIn = nullptr;
    QLabel* m_account = nullptr;
    ElidedLabel* m_role = nullptr;
    // Holds the month's spend under the identity once costs are loaded; empty until then.
    QVBoxLayout* m_spendSlot = nullptr;
    QWidget* m_loggingIn = nullptr;
    QWidget* m_failed = nullptr;
    QPushButton* m_login = nullptr;
    ClampedLabel* m_message = nullptr;
};
