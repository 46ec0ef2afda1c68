#pragma once

#include "models/Tunnel.h"

#include <QDialog>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TunnelFields;
class TunnelList;

// Asks for the ports of a tunnel to an instance's own port: the remote port, the local one
// (the remote one when free on the loopback, else the first free from 10000, until the user
// picks one), a name and whether it opens at launch. A local port that cannot be used says why
// (naming the program that holds it when the system tells) and Forward waits for another.
// Editing a saved tunnel asks the same of its name and ports, starting from what it has.
class ForwardPortDialog final : public QDialog {
    Q_OBJECT

public:
    // base names the instance, profile and region; its name is the instance's.
    ForwardPortDialog(TunnelList& list, TunnelDefinition base, QWidget* parent = nullptr);
    // Edits tunnel, one of list's.
    ForwardPortDialog(TunnelList& list, const Tunnel& tunnel, QWidget* parent = nullptr);

    // The tunnel asked for, or none when the user cancelled.
    static std::optional<TunnelDefinition> ask(TunnelList& list, const TunnelDefinition& base,
                                               QWidget* parent = nullptr);
    // Asks for tunnel's new name and ports and saves them; false when the user cancelled.
    static bool edit(TunnelList& list, Tunnel& tunnel, QWidget* parent = nullptr);

    [[nodiscard]] TunnelDefinition definition() const;

    // The fields, for tests.
    [[nodiscard]] QSpinBox* remotePort() const noexcept { return m_remote; }
    [[nodiscard]] QSpinBox* localPort() const noexcept;
    [[nodiscard]] QLineEdit* nameField() const noexcept;
    [[nodiscard]] QLabel* problemLabel() const noexcept;
    [[nodiscard]] QPushButton* forwardButton() const noexcept { return m_forward; }

private:
    void remoteChanged();
    void validate();

    TunnelList& m_list;
    TunnelDefinition m_base;
    const Tunnel* m_editing = nullptr;
    QSpinBox* m_remote;
    TunnelFields* m_fields; // a child
    QLabel* m_intro;
    QDialogButtonBox* m_buttons;
    QPushButton* m_forward = nullptr;
};
