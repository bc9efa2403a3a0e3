#include "TraySession.h"

namespace lumatra::testing {

std::optional<QString> TraySession::unavailableReason()
{
    if (auto reason = XServer::unavailableReason())
        return reason;
    return PrivateBus::unavailableReason();
}

TraySession::TraySession(QSize screen)
    : x(screen)
    , bus(PrivateBus::Kind::session, x.sessionBusSocket())
{
    bus.startService(QStringLiteral("org.kde.StatusNotifierWatcher"),
                     QStringLiteral(LUMATRA_DESKTOP_STAND_IN), {QStringLiteral("tray-host")});
}

} // namespace lumatra::testing
