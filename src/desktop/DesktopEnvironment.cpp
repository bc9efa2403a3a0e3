#include "DesktopEnvironment.h"

#include <QStringList>

namespace lumatra {

DesktopEnvironment desktopEnvironment(const QString& currentDesktop)
{
    for (const QString& name : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString desktop = name.trimmed();
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return DesktopEnvironment::gnome;
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return DesktopEnvironment::kde;
    }
    return DesktopEnvironment::other;
}

} // namespace lumatra
