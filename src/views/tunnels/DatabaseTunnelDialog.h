#pragma once

#include "models/Tunnel.h"
#include "models/WindowTargets.h"

#include <QDialog>

#include <optional>

class DatabaseTunnelPlan;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TunnelFields;
class TunnelList;

// Asks how to reach a database: which instance of its network carries the tunnel (last time's
// choice offered first), the local port (the database's own when free on the loopback, else the
// first free from 10000), a name and whether it opens at launch. While the instances are being
// found it says so; when none can carry a tunnel, or the database cannot be reached, it says why
// and what would help, with Retry.
class DatabaseTunnelDialog final : public QDialog {
    Q_OBJECT

public:
    DatabaseTunnelDialog(TunnelList& list, const DatabaseTunnelTarget& target,
                         QWidget* parent = nullptr);
    ~DatabaseTunnelDialog() override;

    // The tunnel asked for, or none when the user cancelled.
    static std::optional<TunnelDefinition> ask(TunnelList& list, const DatabaseTunnelTarget& target,
                                               QWidget* parent = nullptr);

    // The tunnel as the fields stand; none until an instance is offered.
    [[nodiscard]] std::optional<TunnelDefinition> definition() const;

    // The parts, for tests.
    [[nodiscard]] DatabaseTunnelPlan& plan() const noexcept { return *m_plan; }
    [[nodiscard]] QLabel* statusLabel() const noexcept { return m_status; }
    [[nodiscard]] QComboBox* viaBox() const noexcept { return m_via; }
    [[nodiscard]] QSpinBox* localPort() const noexcept;
    [[nodiscard]] QLineEdit* nameField() const noexcept;
    [[nodiscard]] QLabel* problemLabel() const noexcept;
    [[nodiscard]] QPushButton* openButton() const noexcept { return m_open; }
    [[nodiscard]] QPushButton* retryButton() const noexcept { return m_retry; }

private:
    void planChanged();
    void viaChanged();
    void validate();

    TunnelList& m_list;
    DatabaseTunnelPlan* m_plan; // a child
    QLabel* m_status;
    QPushButton* m_retry;
    QWidget* m_form; // shown once an instance is offered
    QComboBox* m_via;
    TunnelFields* m_fields; // a child
    QDialogButtonBox* m_buttons;
    QPushButton* m_open = nullptr;
};
