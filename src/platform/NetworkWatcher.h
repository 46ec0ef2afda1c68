#pragma once

#include <QNetworkInformation>
#include <QObject>

// Tells when the network comes back after it was lost, from Qt's reachability backend (Network
// Manager on most desktops). Without a backend it stays silent.
class NetworkWatcher final : public QObject {
    Q_OBJECT

public:
    explicit NetworkWatcher(QObject* parent = nullptr);

    // What the backend reports; public so that a change can be injected.
    void reachabilityChanged(QNetworkInformation::Reachability reachability);

Q_SIGNALS:
    void cameBack();

private:
    bool m_lost = false;
};
