/*
 * Lists the cost report's services as rows under a collapsible header. Each row gets a live status
 * from the matching resource section when its service name maps to a known kind. renderHeader sets
 * the count, expansion, loading and refresh state; renderContent sets the error and the note;
 * renderRows keeps one widget per service; renderLive updates only the rows of one kind. The
 * expanded state is stored in the app settings and defaults to expanded. AppState's signals
 * trigger each step, and the constructor runs the first three once.
 */
#include "views/overview/ActiveServicesSection.h"

#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/common/SectionErrorLine.h"
#include "views/overview/SectionHeader.h"

#include <QLabel>
#include <QSettings>
#include <QVBoxLayout>

using Typography::TextStyle;
using Typography::Tone;

ActiveServicesSection::ActiveServicesSection(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_header(new SectionHeader(QStringLiteral("Spend by service"),
                                 QStringLiteral("square.grid.2x2"), this))
    , m_content(new QWidget(this))
    , m_error(new SectionErrorLine(m_content))
    , m_note(new QLabel(m_content))
    , m_rows(new QVBoxLayout) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_content);

    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(22, 0, 0, 6);
    content->setSpacing(0);
    content->addWidget(m_error);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setContentsMargins(0, 4, 0, 4);
    Typography::apply(m_note, TextStyle::caption, Tone::secondary);
    content->addWidget(m_note);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    content->addLayout(m_rows);

    connect(m_header, &SectionHeader::toggleRequested, this, &ActiveServicesSection::toggle);
    connect(m_header, &SectionHeader::refreshRequested, this,
            [this] { m_state.refreshCosts(true); });
    connect(&m_state, &AppState::authChanged, this, [this] {
        renderHeader();
        renderContent();
        renderRows();
    });
    connect(&m_state, &AppState::costsTaskChanged, this, &ActiveServicesSection::renderHeader);
    connect(&m_state, &AppState::costsErrorChanged, this, &ActiveServicesSection::renderContent);
    connect(&m_state, &AppState::costsChanged, this, [this] {
        renderHeader();
        renderContent();
        renderRows();
    });
    connect(&m_state, &AppState::sectionChanged, this, &ActiveServicesSection::renderLive);
    renderHeader();
    renderContent();
    renderRows();
}

// Read from the settings each time; a missing key counts as expanded.
bool ActiveServicesSection::isExpanded() const {
    return m_state.settings().value(expandedKey, true).toBool();
}

void ActiveServicesSection::toggle() {
    // Stores the flipped value, then redraws the header, which also shows or hides the content.
    m_state.settings().setValue(expandedKey, !isExpanded());
    renderHeader();
}

std::optional<ServiceKind> ActiveServicesSection::kind(const QString& serviceName) {
    // Exact service names from the report; any other name gets no live status.
    if (serviceName == u"Amazon Elastic Compute Cloud - Compute")
        return ServiceKind::ec2;
    if (serviceName == u"Amazon Relational Database Service")
        return ServiceKind::rds;
    if (serviceName == u"Amazon Elastic Container Service")
        return ServiceKind::ecs;
    if (serviceName == u"Amazon Elastic Load Balancing")
        return ServiceKind::elb;
    return std::nullopt;
}

std::optional<ServiceCostRow::Live>
ActiveServicesSection::live(const AppState& state, const CostReport::Service& service) {
    const auto kind = ActiveServicesSection::kind(service.name);
    if (!kind)
        return std::nullopt;
    // No live status while the section is missing, not yet loaded or in error.
    const auto section = state.sections().constFind(*kind);
    if (section == state.sections().cend() || !section->loaded || section->error)
        return std::nullopt;
    // A region that did not answer may hold some.
    if (section->resources.isEmpty() && !section->regionErrors.isEmpty())
        return std::nullopt;
    // An empty section in which every region answered reports "None in any region", or none in the
    // current region.
    if (section->resources.isEmpty())
        return ServiceCostRow::Live{ResourceStatus::neutral,
                                    state.allRegions()
                                        ? QStringLiteral("None in any region")
                                        : QStringLiteral("None in ") + state.region()};
    // Checked in order running, transitioning, failed, and otherwise stopped: one running resource
    // among three stopped ones gives "Running".
    const auto has = [&](ResourceStatus status) {
        return std::ranges::find(section->resources, status, &Resource::status) !=
               section->resources.cend();
    };
    if (has(ResourceStatus::running))
        return ServiceCostRow::Live{ResourceStatus::running, QStringLiteral("Running")};
    if (has(ResourceStatus::transitioning))
        return ServiceCostRow::Live{ResourceStatus::transitioning, QStringLiteral("Changing")};
    if (has(ResourceStatus::failed))
        return ServiceCostRow::Live{ResourceStatus::failed, QStringLiteral("Failed")};
    return ServiceCostRow::Live{ResourceStatus::stopped, QStringLiteral("Stopped")};
}

void ActiveServicesSection::renderHeader() {
    const auto& costs = m_state.costs();
    // With no report yet, the count is passed as nullopt rather than zero.
    m_header->setCount(costs ? std::optional(int(costs->services.size())) : std::nullopt);
    m_header->setExpanded(isExpanded());
    m_header->setLoading(m_state.isLoadingCosts());
    // Refresh is offered only while signed in.
    m_header->setCanRefresh(m_state.auth().is(AuthState::Kind::signedIn));
    m_content->setVisible(isExpanded());
}

void ActiveServicesSection::renderContent() {
    const auto& error = m_state.costsError();
    // With no error, the text is cleared and the line is hidden.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());

    QString note;
    // The sign-in note takes priority over the empty-report note.
    if (m_state.auth().is(AuthState::Kind::failed))
        note = QStringLiteral("Sign in to load services");
    else if (m_state.costs() && m_state.costs()->services.isEmpty())
        note = QStringLiteral("No usage this month or last month");
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void ActiveServicesSection::renderRows() {
    // Signed out, the note stands alone; otherwise the report's rows, reusing those we have.
    const auto& costs = m_state.costs();
    // When signed out, the list is empty, so every existing row is deleted.
    const bool shown = costs && !m_state.auth().is(AuthState::Kind::failed);
    const QList<CostReport::Service> services =
        shown ? costs->services : QList<CostReport::Service>{};
    // Surplus widgets are removed from the end and missing ones appended, and every remaining
    // widget is then given the service at its position.
    while (m_rowWidgets.size() > services.size())
        delete m_rowWidgets.takeLast();
    while (m_rowWidgets.size() < services.size()) {
        auto* row = new ServiceCostRow(m_content);
        m_rows->addWidget(row);
        // Shown now rather than when the layout gets round to it, so it paints with the rest.
        row->show();
        m_rowWidgets << row;
    }
    for (qsizetype i = 0; i < services.size(); ++i) {
        // costs is only dereferenced when services is non-empty, which requires shown and so a
        // report.
        m_rowWidgets[i]->setService(services[i], costs->currency);
        m_rowWidgets[i]->setLive(live(m_state, services[i]));
    }
}

void ActiveServicesSection::renderLive(ServiceKind kind) {
    // Only rows whose service maps to the changed kind are refreshed.
    for (ServiceCostRow* row : std::as_const(m_rowWidgets))
        if (ActiveServicesSection::kind(row->service().name) == kind)
            row->setLive(live(m_state, row->service()));
}
