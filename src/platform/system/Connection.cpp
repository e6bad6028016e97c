/*
 * Answers whether the computer is online by combining Qt's reachability report with a look at the
 * network interfaces. The decision itself sits in connectedFrom, which depends on its two
 * arguments alone, while InternetGetConnectedState gathers them.
 */
#include "platform/system/Connection.h"

#include <QNetworkInterface>

namespace sys {

bool connectedFrom(QNetworkInformation::Reachability reachability, bool interfaceUp)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
        return true;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        // A definite answer short of Online wins over the interface state: a machine that reaches
        // only its local network counts as offline even with an interface up.
        return false;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return interfaceUp;
}

bool anyInterfaceUp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto f = i.flags();
        if (f.testFlag(QNetworkInterface::IsUp) && f.testFlag(QNetworkInterface::IsRunning)
            && !f.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

bool InternetGetConnectedState()
{
    // The backend is loaded once, on the first call; without one the reachability stays Unknown.
    static const bool haveBackend = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation *info = haveBackend ? QNetworkInformation::instance() : nullptr;
    const auto reachability = info ? info->reachability() : QNetworkInformation::Reachability::Unknown;
    // The interfaces are listed only when the reachability is Unknown, since connectedFrom ignores
    // its second argument otherwise.
    return connectedFrom(reachability, reachability == QNetworkInformation::Reachability::Unknown && anyInterfaceUp());
}

bool InternetAutodial() { return false; }

bool InternetAutodialHangup() { return true; }

} // namespace sys
