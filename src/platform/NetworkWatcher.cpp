#include "platform/NetworkWatcher.h"

#include <utility>

NetworkWatcher::NetworkWatcher(QObject* parent) : QObject(parent) {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            &NetworkWatcher::reachabilityChanged);
    reachabilityChanged(information->reachability());
}

void NetworkWatcher::reachabilityChanged(QNetworkInformation::Reachability reachability) {
    // Local and site reach are not enough for a tunnel; only the way back online counts, and
    // an unknown state says nothing either way.
    if (reachability == QNetworkInformation::Reachability::Unknown)
        return;
    if (reachability != QNetworkInformation::Reachability::Online) {
        m_lost = true;
        return;
    }
    if (std::exchange(m_lost, false))
        Q_EMIT cameBack();
}
