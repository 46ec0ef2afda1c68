/*
 * Builds the dialog for a new or an edited port-forwarding tunnel. TunnelFields supplies the local
 * port, name, open-at-launch and problem rows, and this class adds the remote port above them.
 * Every change of the remote port offers a new local port and name. Every change the fields report
 * reruns validate(), which asks the TunnelList whether definition() as it stands has a problem and
 * enables Forward only when it has none. The editing constructor runs the plain one first, then
 * overwrites the fields from the saved tunnel.
 */
#include "views/tunnels/ForwardPortDialog.h"

#include "core/LocalPorts.h"
#include "models/TunnelList.h"
#include "views/tunnels/TunnelFields.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// For a base named "web-1" and remote port 8080 this gives "web-1 port 8080".
QString defaultName(const TunnelDefinition& base, int remote) {
    return QStringLiteral("%1 port %2").arg(base.name).arg(remote);
}

} // namespace

ForwardPortDialog::ForwardPortDialog(TunnelList& list, TunnelDefinition base, QWidget* parent)
    : QDialog(parent)
    , m_list(list)
    , m_base(std::move(base))
    , m_remote(new QSpinBox(this))
    , m_fields(new TunnelFields(this))
    , m_intro(new QLabel(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Forward a Port"));
    setMinimumWidth(400);
    m_remote->setRange(1, LocalPorts::last);
    // A base without a remote port (zero or less) starts at 80.
    m_remote->setValue(m_base.target.remotePort > 0 ? m_base.target.remotePort : 80);
    m_forward = m_buttons->addButton(QStringLiteral("Forward"), QDialogButtonBox::AcceptRole);
    m_forward->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Remote port:"), m_remote);
    m_fields->addRows(*form);
    auto* layout = new QVBoxLayout(this);
    m_intro->setText(
        QStringLiteral("Forwards a port on localhost to a port of %1 through Session Manager.")
            .arg(m_base.name));
    m_intro->setTextFormat(Qt::PlainText);
    m_intro->setWordWrap(true);
    layout->addWidget(m_intro);
    layout->addLayout(form);
    layout->addWidget(m_fields->problemLabel());
    layout->addWidget(m_buttons);

    connect(m_remote, &QSpinBox::valueChanged, this, &ForwardPortDialog::remoteChanged);
    connect(m_fields, &TunnelFields::edited, this, &ForwardPortDialog::validate);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fills in the offered local port and name for the starting remote port and validates, so
    // Forward is enabled or not before the dialog is shown.
    remoteChanged();
}

ForwardPortDialog::ForwardPortDialog(TunnelList& list, const Tunnel& tunnel, QWidget* parent)
    : ForwardPortDialog(list, tunnel.definition(), parent) {
    // The delegated constructor validated while m_editing was still null; it is set here, and
    // validate() runs again at the end with the saved tunnel named.
    m_editing = &tunnel;
    setWindowTitle(QStringLiteral("Edit Tunnel"));
    m_forward->setText(QStringLiteral("Save"));
    // What the tunnel has stays as it is until the user changes it.
    m_fields->setFrom(tunnel.definition());
    // A database's port is its own, not the user's choice.
    m_remote->setEnabled(!tunnel.definition().target.remoteHost);
    m_intro->setText(
        QStringLiteral("Changes the name and ports of “%1”.").arg(tunnel.definition().name));
    validate();
}

bool ForwardPortDialog::edit(TunnelList& list, Tunnel& tunnel, QWidget* parent) {
    ForwardPortDialog dialog(list, tunnel, parent);
    // list.edit runs only after an accepted dialog, and a false result from it also makes this
    // return false.
    return dialog.exec() == QDialog::Accepted && list.edit(&tunnel, dialog.definition());
}

std::optional<TunnelDefinition>
ForwardPortDialog::ask(TunnelList& list, const TunnelDefinition& base, QWidget* parent) {
    ForwardPortDialog dialog(list, base, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.definition();
}

TunnelDefinition ForwardPortDialog::definition() const {
    // Starting from m_base carries the instance, profile and region through unchanged; only the
    // remote port and the fields' values are written over it.
    TunnelDefinition definition = m_base;
    definition.target.remotePort = m_remote->value();
    m_fields->applyTo(definition);
    return definition;
}

void ForwardPortDialog::remoteChanged() {
    m_fields->offerLocalPort(m_remote->value());
    m_fields->offerName(defaultName(m_base, m_remote->value()));
    validate();
}

void ForwardPortDialog::validate() {
    // m_editing is null for a new tunnel and the saved tunnel when editing, and it is handed as it
    // stands to the list's check.
    const std::optional<QString> problem = m_list.problem(definition(), m_editing);
    m_fields->showProblem(problem);
    m_forward->setEnabled(!problem);
}

QSpinBox* ForwardPortDialog::localPort() const noexcept {
    return m_fields->localPort();
}
QLineEdit* ForwardPortDialog::nameField() const noexcept {
    return m_fields->nameField();
}
QLabel* ForwardPortDialog::problemLabel() const noexcept {
    return m_fields->problemLabel();
}
