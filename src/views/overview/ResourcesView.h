#pragma once

#include "core/ServiceKind.h"
#include "models/WindowTargets.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class AppState;
class QScrollArea;

// The Overview tab: status counts, the three service groups with their resource rows, and the
// month's spend by service.
class ResourcesView final : public QWidget {
    Q_OBJECT

public:
    // The kinds loaded as soon as the Overview is on screen: those with a live run state.
    // Storage and functions load only when their group is opened or refreshed.
    static constexpr std::array liveKinds{ServiceKind::ec2, ServiceKind::rds, ServiceKind::ecs,
                                          ServiceKind::elb};

    explicit ResourcesView(AppState& state, QWidget* parent = nullptr);

    [[nodiscard]] QScrollArea* scrollArea() const noexcept { return m_scroll; }

Q_SIGNALS:
    // A row asked for its shell or bucket window.
    void openWindowRequested(const RowWindow& window);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The account and sign-in the first loads were started for.
    [[nodiscard]] QString loadKey() const;
    void loadIfNeeded();
    void loadLiveKinds();

    AppState& m_state;
    QScrollArea* m_scroll;
    std::optional<QString> m_loadedKey;
};
