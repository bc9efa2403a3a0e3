#include "AppHome.h"

#include "support/base/NoBus.h"
#include "tools/process/ToolEnvironment.h"

#include <QFile>

namespace lumatra::testing {

AppHome::AppHome()
{
    QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

Environment AppHome::environment() const
{
    Environment environment = processEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path());
    leaveNoBus(environment, path());
    return environment;
}

} // namespace lumatra::testing
