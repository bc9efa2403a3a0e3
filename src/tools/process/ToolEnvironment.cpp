#include "ToolEnvironment.h"

#include <QProcessEnvironment>

#include <algorithm>

#include <array>

namespace lumatra {

Environment toolEnvironment(const Environment& inherited, quint16 port, bool discoverDevices)
{
    static constexpr std::array removedPrefixes = {"ADB_", "ANDROID_", "DYLD_", "LD_"};
    Environment environment;
    for (auto it = inherited.cbegin(); it != inherited.cend(); ++it) {
        const bool removed = std::any_of(
            removedPrefixes.begin(), removedPrefixes.end(),
            [&](const char* prefix) { return it.key().startsWith(QLatin1String(prefix)); });
        if (!removed)
            environment.insert(it.key(), it.value());
    }
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    // Spelled with the numeric host on purpose: adb then never starts a server
    // of its own when ours is gone ("cannot start server on remote host"),
    // while "tcp:PORT" would start one that outlives the app.
    environment.insert(QStringLiteral("ADB_SERVER_SOCKET"),
                       QStringLiteral("tcp:127.0.0.1:%1").arg(port));
    environment.insert(QStringLiteral("ADB_USB"), QStringLiteral("0"));
    if (!discoverDevices)
        environment.insert(QStringLiteral("ADB_MDNS"), QStringLiteral("0"));
    return environment;
}

Environment processEnvironment()
{
    const auto system = QProcessEnvironment::systemEnvironment();
    Environment environment;
    for (const QString& name : system.keys())
        environment.insert(name, system.value(name));
    return environment;
}

} // namespace lumatra
