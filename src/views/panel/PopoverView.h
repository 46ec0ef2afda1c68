#pragma once

#include "models/WindowTargets.h"

#include <QString>
#include <QStringView>
#include <QWidget>

#include <array>
#include <optional>

class AppState;
class Tunnel;
class TunnelList;
class QButtonGroup;
class QStackedWidget;

// Everything the tray panel shows: the header, a switch between overview, runner and history,
// the selected tab (or the spend history in its place) and the footer.
class PopoverView final : public QWidget {
    Q_OBJECT

public:
    enum class Tab { resources, runner, history };
    static constexpr std::array allTabs{Tab::resources, Tab::runner, Tab::history};
    // The segment title: "Overview", "Run", "History".
    [[nodiscard]] static QString rawValue(Tab tab);
    [[nodiscard]] static std::optional<Tab> tabNamed(QStringView raw);

    static constexpr QSize panelSize{400, 560};
    // The least height at which header, tabs, some content and footer still fit.
    static constexpr int minimumHeight = 320;

    explicit PopoverView(AppState& state, QWidget* parent = nullptr);
    // Shows the tunnels under the header, where they are seen without scrolling whenever there
    // are any.
    void showTunnels(TunnelList& tunnels);

    [[nodiscard]] Tab tab() const noexcept { return m_tab; }

Q_SIGNALS:
    // A resource row asked for its shell or bucket window.
    void openWindowRequested(const RowWindow& window);
    // The header asked for the accounts a profile's sign-in reaches.
    void findAccountsRequested(const QString& profile);
    // A tunnel's credentials ended and the user asked to sign in again.
    void tunnelSignInRequested(Tunnel* tunnel);
    void tunnelEditRequested(Tunnel* tunnel);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeTabSwitch();
    void selectTab(Tab tab);
    void renderContent();

    AppState& m_state;
    Tab m_tab = Tab::resources;
    bool m_shown = false;
    QButtonGroup* m_tabs = nullptr;
    QStackedWidget* m_content = nullptr;
    int m_tunnelSlot = 0; // where the tunnels go in the layout: under the header
    std::array<QWidget*, allTabs.size()> m_tabContent{};
    QWidget* m_costHistory = nullptr;
};
