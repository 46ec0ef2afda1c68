/*
 * Modal dialog that turns a database target into a tunnel definition. A DatabaseTunnelPlan works
 * out the candidate instances. Each time it signals changed, planChanged shows its phase: finding,
 * failed with a Retry button, or ready with the instance picker and the TunnelFields rows.
 * Choosing an instance offers a default name, and each change reruns validate. validate builds the
 * definition, asks the TunnelList for a problem, and enables Open only when there is none. ask
 * runs the dialog and returns the definition only on accept.
 */
#include "views/tunnels/DatabaseTunnelDialog.h"

#include "models/DatabaseTunnelPlan.h"
#include "models/TunnelList.h"
#include "views/tunnels/TunnelFields.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

DatabaseTunnelDialog::DatabaseTunnelDialog(TunnelList& list, const DatabaseTunnelTarget& target,
                                           QWidget* parent)
    : QDialog(parent)
    , m_list(list)
    , m_plan(new DatabaseTunnelPlan(list, target, this))
    , m_status(new QLabel(this))
    , m_retry(new QPushButton(QStringLiteral("Retry"), this))
    , m_form(new QWidget(this))
    , m_via(new QComboBox(m_form))
    , m_fields(new TunnelFields(this))
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Open Tunnel"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_open = m_buttons->addButton(QStringLiteral("Open Tunnel"), QDialogButtonBox::AcceptRole);
    m_open->setDefault(true);

    auto* form = new QFormLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("Through:"), m_via);
    // The TunnelFields rows join the same form, so their labels line up with "Through:".
    m_fields->addRows(*form);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_retry, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Forwards a port on localhost to %1 through an "
                                            "instance in its network, with Session Manager.")
                                 .arg(target.database),
                             this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addLayout(statusRow);
    layout->addWidget(m_form);
    // The problem label sits outside m_form, below it in the dialog's own layout.
    layout->addWidget(m_fields->problemLabel());
    layout->addWidget(m_buttons);
    setMinimumWidth(420);

    connect(m_plan, &DatabaseTunnelPlan::changed, this, &DatabaseTunnelDialog::planChanged);
    // Retry goes straight to the plan, and its outcome comes back through changed.
    connect(m_retry, &QPushButton::clicked, m_plan, &DatabaseTunnelPlan::retry);
    connect(m_via, &QComboBox::currentIndexChanged, this, &DatabaseTunnelDialog::viaChanged);
    connect(m_fields, &TunnelFields::edited, this, &DatabaseTunnelDialog::validate);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        // With an empty picker the index is -1 and choose is skipped; the dialog is still
        // accepted.
        if (m_via->currentIndex() >= 0)
            m_plan->choose(m_plan->candidates().at(m_via->currentIndex()));
        accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The first call shows the plan's starting phase before any change signal arrives.
    planChanged();
}

DatabaseTunnelDialog::~DatabaseTunnelDialog() = default;

std::optional<TunnelDefinition>
DatabaseTunnelDialog::ask(TunnelList& list, const DatabaseTunnelTarget& target, QWidget* parent) {
    DatabaseTunnelDialog dialog(list, target, parent);
    // The dialog lives on the stack, so definition is read before it is destroyed when ask
    // returns.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.definition();
}

std::optional<TunnelDefinition> DatabaseTunnelDialog::definition() const {
    const int index = m_via->currentIndex();
    // Outside the ready phase, or with nothing picked, there is no definition, so validate leaves
    // Open disabled.
    if (m_plan->phase() != DatabaseTunnelPlan::Phase::ready || index < 0)
        return std::nullopt;
    TunnelDefinition definition = m_plan->definition(m_plan->candidates().at(index));
    // The local port and name the user edited are laid over the plan's definition.
    m_fields->applyTo(definition);
    return definition;
}

void DatabaseTunnelDialog::planChanged() {
    using Phase = DatabaseTunnelPlan::Phase;
    const Phase phase = m_plan->phase();
    m_status->setText(phase == Phase::finding
                          ? QStringLiteral("Finding the instances in the database’s network…")
                          : m_plan->problem());
    m_status->setVisible(phase != Phase::ready);
    m_retry->setVisible(phase == Phase::failed);
    m_form->setVisible(phase == Phase::ready);
    {
        // Clearing and refilling would fire currentIndexChanged for each step. Blocking it leaves
        // one explicit viaChanged call after the list is settled.
        const QSignalBlocker quiet(m_via);
        m_via->clear();
        if (phase == Phase::ready)
            for (const TunnelCandidate& candidate : m_plan->candidates())
                m_via->addItem(
                    candidate.name == candidate.instanceId
                        ? candidate.name
                        : QStringLiteral("%1 (%2)").arg(candidate.name, candidate.instanceId));
    }
    if (phase == Phase::ready) {
        m_via->setCurrentIndex(0);
        // The first instance is chosen, and the database endpoint's port is offered as the local
        // port.
        m_fields->offerLocalPort(m_plan->endpoint().port);
        viaChanged();
        // Retry, which had the focus, has gone.
        m_open->setFocus();
    } else {
        // Other phases still validate, so Open is disabled while finding or after a failure.
        validate();
    }
    // Rows appear and disappear between phases, so the dialog is resized to its new size hint.
    adjustSize();
}

void DatabaseTunnelDialog::viaChanged() {
    const int index = m_via->currentIndex();
    if (index >= 0)
        m_fields->offerName(m_plan->definition(m_plan->candidates().at(index)).name);
    validate();
}

void DatabaseTunnelDialog::validate() {
    const std::optional<TunnelDefinition> tunnel = definition();
    const std::optional<QString> problem =
        tunnel ? m_list.problem(*tunnel) : std::optional<QString>();
    m_fields->showProblem(problem);
    m_open->setEnabled(tunnel && !problem);
}

QSpinBox* DatabaseTunnelDialog::localPort() const noexcept {
    return m_fields->localPort();
}
QLineEdit* DatabaseTunnelDialog::nameField() const noexcept {
    return m_fields->nameField();
}
QLabel* DatabaseTunnelDialog::problemLabel() const noexcept {
    return m_fields->problemLabel();
}
