#pragma once

#include "core/ResourceStatus.h"
#include "services/CostReport.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;
class ServiceNameLabel;
class StatusDot;

// One service in "Spend by service": what it cost this month, what it cost last month and how
// its resources are doing right now.
class ServiceCostRow final : public QWidget {
    Q_OBJECT

public:
    // The state of the service's resources, as a dot and a word.
    struct Live {
        ResourceStatus status = ResourceStatus::neutral;
        QString text;
        friend bool operator==(const Live&, const Live&) = default;
    };

    explicit ServiceCostRow(QWidget* parent = nullptr);

    void setService(const CostReport::Service& service, const QString& currency);
    void setLive(const std::optional<Live>& live);

    [[nodiscard]] const CostReport::Service& service() const noexcept { return m_service; }
    [[nodiscard]] const std::optional<Live>& live() const noexcept { return m_live; }

    // The line under the name: last month's spend and the live text, either left out when
    // absent; empty when both are.
    [[nodiscard]] static QString detail(const CostReport::Service& service, const QString& currency,
                                        const std::optional<Live>& live);

private:
    void placeDot();
    void renderDetail();

    CostReport::Service m_service;
    QString m_currency;
    std::optional<Live> m_live;

    QVBoxLayout* m_dotColumn = nullptr;
    StatusDot* m_dot;
    ServiceNameLabel* m_name;
    QLabel* m_detail;
    QLabel* m_amount;
};
