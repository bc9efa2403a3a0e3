#include "NoBus.h"

namespace lumatra::testing {

QString noBusAddress(const QString& folder)
{
    return QStringLiteral("unix:path=") + folder + QStringLiteral("/no-bus");
}

void leaveNoBus(Environment& environment, const QString& folder)
{
    const QString address = noBusAddress(folder);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
}

} // namespace lumatra::testing
