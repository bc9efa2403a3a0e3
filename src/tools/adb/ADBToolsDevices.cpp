// ADBTools: devices, wireless services and device properties.

#include "ADBTools.h"

#include "DeviceListParser.h"
#include "MirrorError.h"
#include "ServiceListParser.h"
#include "async/Cancelled.h"
#include "discovery/AddressRule.h"
#include "discovery/BonjourDiscovery.h"
#include "discovery/ServiceNaming.h"

namespace lumatra {

using namespace std::chrono_literals;

std::optional<QString> ADBTools::address(const QString& text) { return validatedAddress(text); }

Task<QList<WirelessDevice>> ADBTools::devices()
{
    co_await ensureServer();
    const QStringList arguments{QStringLiteral("devices"), QStringLiteral("-l")};
    const CommandResult result = co_await command(arguments, std::nullopt, 15s);
    if (result.status != 0)
        throw MirrorError(MirrorError::adbUnavailable);
    co_return parseDeviceList(result.output);
}

Task<QList<WirelessService>> ADBTools::services()
{
    if (discovery_)
        discovery_->start();
    co_await ensureServer();
    const QStringList arguments{QStringLiteral("mdns"), QStringLiteral("services")};
    const CommandResult result = co_await command(arguments, std::nullopt, 15s);
    // Debian's adb is built without mDNS: adb 34 lists nothing (status 0), adb 29
    // has no such command (status 1). Either way Bonjour's list is all there is.
    const QList<WirelessService> found =
        discovery_ ? discovery_->discovered() : QList<WirelessService>();
    if (result.status != 0)
        co_return found;
    co_return merged(parseServiceList(result.output), found);
}

void ADBTools::resetDiscovery()
{
    if (discovery_)
        discovery_->stop();
}

Task<std::optional<QString>> ADBTools::address(WirelessDevice device)
{
    if (auto numeric = address(device.transport))
        co_return numeric;
    QList<WirelessService> announced;
    try {
        announced = co_await services();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
    for (const WirelessService& service : announced) {
        if (service.type == WirelessService::connection &&
            service.matchesTransport(device.transport))
            co_return service.address;
    }
    co_return std::nullopt;
}

Task<std::optional<QString>> ADBTools::property(QString name, WirelessDevice device)
{
    const QStringList arguments{QStringLiteral("-s"), device.transport, QStringLiteral("shell"),
                                QStringLiteral("getprop"), name};
    const auto result = co_await commandOrNone(arguments, 5s);
    if (!result || result->status != 0)
        co_return std::nullopt;
    const QString value = result->output.trimmed();
    if (value.isEmpty() || value == QLatin1String("unknown"))
        co_return std::nullopt;
    co_return value;
}

} // namespace lumatra
