#include "ToolsRelease.h"

#include <QRegularExpression>
#include <QUrl>

namespace lumatra {

ToolsRelease ToolsRelease::scrcpy()
{
    // From the scrcpy project's doc/linux.md at tag v3.3.4.
    return {QStringLiteral("3.3.4"),
            QStringLiteral("https://github.com/Genymobile/scrcpy/releases/download/v3.3.4/"
                           "scrcpy-linux-x86_64-v3.3.4.tar.gz"),
            QStringLiteral("0305d98c06178c67e12427bbf340c436d0d58c9e2a39bf9ffbbf8f54d7ef95a5")};
}

ToolsRelease ToolsRelease::fromEnvironment(const Environment& environment)
{
    ToolsRelease release = scrcpy();
    release.url = environment.value(QStringLiteral("LUMATRA_TOOLS_URL"), release.url);
    release.sha256 =
        environment.value(QStringLiteral("LUMATRA_TOOLS_SHA256"), release.sha256).toLower();
    return release;
}

bool ToolsRelease::acceptable() const
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    if (!digest.match(sha256).hasMatch())
        return false;
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        return false;
    if (address.scheme() == QLatin1String("https"))
        return true;
    static const QRegularExpression loopback(
        QStringLiteral("^(localhost|::1|127\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3})$"));
    return address.scheme() == QLatin1String("http") && loopback.match(address.host()).hasMatch();
}

} // namespace lumatra
