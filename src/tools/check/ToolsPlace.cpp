#include "ToolsPlace.h"

#include <QStandardPaths>

namespace lumatra {

ToolsPlace ToolsPlace::application(const QString& folder)
{
    return {Kind::application, folder, folder + QStringLiteral("/libexec/lumatra/adb"),
            folder + QStringLiteral("/libexec/lumatra/scrcpy"),
            folder + QStringLiteral("/share/lumatra/scrcpy-server")};
}

ToolsPlace ToolsPlace::user(const QString& folder)
{
    return {Kind::user, folder, folder + QStringLiteral("/adb"), folder + QStringLiteral("/scrcpy"),
            folder + QStringLiteral("/scrcpy-server")};
}

QString ToolsPlace::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Lumatra/tools");
}

} // namespace lumatra
