/*
 * Keeps the tunnel fields shared by both dialogs as widgets parented to the dialog, while this
 * QObject only tracks whether the user has touched the local port or the name. Offers from the
 * dialog are written with signals blocked or through setText. So only the user's own changes set
 * the chosen flags and emit edited().
 */
#include "views/tunnels/TunnelFields.h"

#include "core/LocalPorts.h"
#include "platform/Typography.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

TunnelFields::TunnelFields(QWidget* parent)
    : QObject(parent)
    , m_local(new QSpinBox(parent))
    , m_name(new QLineEdit(parent))
    , m_atLaunch(new QCheckBox(QStringLiteral("Open at launch"), parent))
    , m_problem(new QLabel(parent)) {
    // Any value is accepted here so that a wrong one can be explained, not silently clamped.
    m_local->setRange(1, LocalPorts::last);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->hide();
    Typography::setForeground(m_problem, Typography::red());
    // Only unblocked changes reach here, so a programmatic offer never marks the port as chosen.
    connect(m_local, &QSpinBox::valueChanged, this, [this] {
        m_localChosen = true;
        Q_EMIT edited();
    });
    // textEdited fires for typing but not for setText, so offerName needs no blocker.
    connect(m_name, &QLineEdit::textEdited, this, [this] {
        m_nameChosen = true;
        Q_EMIT edited();
    });
}

void TunnelFields::addRows(QFormLayout& form) const {
    form.addRow(QStringLiteral("Local port:"), m_local);
    form.addRow(QStringLiteral("Name:"), m_name);
    form.addRow(m_atLaunch);
}

void TunnelFields::offerLocalPort(int remote) {
    if (m_localChosen)
        return;
    const QSignalBlocker quiet(m_local);
    // When offer finds nothing, the remote port itself is shown, left for validation to explain.
    m_local->setValue(LocalPorts::offer(remote).value_or(remote));
}

void TunnelFields::offerName(const QString& name) {
    if (!m_nameChosen)
        m_name->setText(name);
}

void TunnelFields::setFrom(const TunnelDefinition& definition) {
    {
        const QSignalBlocker quiet(m_local);
        m_local->setValue(definition.localPort);
    }
    m_name->setText(definition.name);
    m_atLaunch->setChecked(definition.openAtLaunch);
    // With both flags set, later remote-port changes leave the saved local port and name alone.
    m_localChosen = m_nameChosen = true;
}

void TunnelFields::applyTo(TunnelDefinition& definition) const {
    // Surrounding spaces are dropped: "  db  " is stored as "db".
    definition.name = m_name->text().trimmed();
    definition.localPort = m_local->value();
    definition.openAtLaunch = m_atLaunch->isChecked();
}

void TunnelFields::showProblem(const std::optional<QString>& problem) {
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
}
