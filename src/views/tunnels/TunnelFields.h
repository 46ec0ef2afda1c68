#pragma once

#include "models/Tunnel.h"

#include <QObject>
#include <QString>

#include <optional>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;

// The fields both tunnel dialogs ask for: a local port and a name, which follow what the dialog
// offers until the user edits them, whether the tunnel opens at launch, and the line that says
// why the tunnel cannot be opened as it stands.
class TunnelFields final : public QObject {
    Q_OBJECT

public:
    explicit TunnelFields(QWidget* parent);

    // Adds the local port, name and open-at-launch rows; the dialog places problemLabel().
    void addRows(QFormLayout& form) const;

    // The remote port when free on the loopback, else the first free from 10000; ignored once
    // the user picked a local port.
    void offerLocalPort(int remote);
    // Ignored once the user typed a name.
    void offerName(const QString& name);
    // Starts from what a saved tunnel has, kept as if the user had chosen it.
    void setFrom(const TunnelDefinition& definition);
    // Writes the name, local port and open-at-launch choice into definition.
    void applyTo(TunnelDefinition& definition) const;
    // Shows problem, or hides the line when there is none.
    void showProblem(const std::optional<QString>& problem);

    [[nodiscard]] QSpinBox* localPort() const noexcept { return m_local; }
    [[nodiscard]] QLineEdit* nameField() const noexcept { return m_name; }
    [[nodiscard]] QLabel* problemLabel() const noexcept { return m_problem; }

Q_SIGNALS:
    // The user changed the local port or the name.
    void edited();

private:
    QSpinBox* m_local;
    QLineEdit* m_name;
    QCheckBox* m_atLaunch;
    QLabel* m_problem;
    bool m_localChosen = false;
    bool m_nameChosen = false;
};
