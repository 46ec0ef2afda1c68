#pragma once

#include "models/ActionOutcome.h"

#include <QObject>
#include <QString>

#include <functional>

class AppState;

// Tells the user how a start, stop or restart ended when they are not looking: one notice per
// followed action, none while the panel is open (the row shows it there).
class SettleNotifier final : public QObject {
    Q_OBJECT

public:
    struct Notice {
        QString title; // "web-prod-1 is running", "Couldn't stop orders-db"
        QString body;
        bool failed = false;

        friend bool operator==(const Notice&, const Notice&) = default;
    };

    // panelOpen tells whether the user has the panel in front of them right now.
    SettleNotifier(AppState& state, std::function<bool()> panelOpen, QObject* parent = nullptr);

    // The notice for an outcome.
    [[nodiscard]] static Notice describe(const ActionOutcome& outcome);

Q_SIGNALS:
    void notice(const SettleNotifier::Notice& notice);

private:
    void settled(const ActionOutcome& outcome);

    std::function<bool()> m_panelOpen;
};
