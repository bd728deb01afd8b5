#include "realtime/connectivity.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

namespace orvell {

namespace {

Q_LOGGING_CATEGORY(lcConnectivity, "orvell.realtime.connectivity")

QNetworkInformation *reachabilityBackend()
{
    if (QNetworkInformation *info = QNetworkInformation::instance())
        return info;
    // The default backend needs NetworkManager on Linux; any backend that knows reachability
    // will do.
    if (QNetworkInformation::loadDefaultBackend() ||
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return QNetworkInformation::instance();
    return nullptr;
}

bool isReachable(QNetworkInformation::Reachability reachability)
{
    // Unknown counts as online: a backend that cannot tell must not keep us from connecting.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

SystemConnectivity::SystemConnectivity(QObject *parent)
    : Connectivity(parent)
{
    QNetworkInformation *info = reachabilityBackend();
    if (!info) {
        qCDebug(lcConnectivity) << "no reachability backend; assuming online";
        return;
    }
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                emit onlineChanged(isReachable(reachability));
            });
}

bool SystemConnectivity::isOnline() const
{
    const QNetworkInformation *info = QNetworkInformation::instance();
    return !info || !info->supports(QNetworkInformation::Feature::Reachability) ||
           isReachable(info->reachability());
}

} // namespace orvell
