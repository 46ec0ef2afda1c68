#pragma once

#include "core/ResourceStatus.h"
#include "core/ServiceKind.h"

#include <QWidget>

#include <array>

class AppState;
class QLabel;

// How many of the machines, databases, services and load balancers are running, stopped,
// failed or changing, in one line above the groups. Takes no space until one of them loaded.
class SummaryStrip final : public QWidget {
    Q_OBJECT

public:
    // The kinds whose resources have a run state worth counting, in order.
    static constexpr std::array kinds{ServiceKind::ec2, ServiceKind::rds, ServiceKind::ecs,
                                      ServiceKind::elb};

    explicit SummaryStrip(AppState& state, QWidget* parent = nullptr);

private:
    struct Item {
        ResourceStatus status;
        QWidget* widget = nullptr;
        QLabel* text = nullptr;
        int count = -1;
    };

    void render();

    AppState& m_state;
    std::array<Item, 4> m_items;
};
