#pragma once

#include "core/ServiceKind.h"
#include "services/CostReport.h"
#include "views/overview/ServiceCostRow.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class QLabel;
class QVBoxLayout;
class SectionErrorLine;
class SectionHeader;

// "Spend by service": this month's cost of each service beside the live state of its
// resources. Whether it is open is the user's preference, kept across launches.
class ActiveServicesSection final : public QWidget {
    Q_OBJECT

public:
    static inline const QString expandedKey = QStringLiteral("activeServicesExpanded");

    explicit ActiveServicesSection(AppState& state, QWidget* parent = nullptr);

    [[nodiscard]] SectionHeader* header() const noexcept { return m_header; }
    [[nodiscard]] bool isExpanded() const;

    // The kind whose resources a Cost Explorer service name stands for, if any.
    [[nodiscard]] static std::optional<ServiceKind> kind(const QString& serviceName);
    // The state of service's resources as state knows it now; none for services we do not
    // list, and for kinds not loaded or failed.
    [[nodiscard]] static std::optional<ServiceCostRow::Live>
    live(const AppState& state, const CostReport::Service& service);

private:
    void toggle();
    void renderHeader();
    void renderContent();
    void renderRows();
    void renderLive(ServiceKind kind);

    AppState& m_state;
    SectionHeader* m_header;
    QWidget* m_content;
    SectionErrorLine* m_error;
    QLabel* m_note;
    QVBoxLayout* m_rows;
    QList<ServiceCostRow*> m_rowWidgets;
};
