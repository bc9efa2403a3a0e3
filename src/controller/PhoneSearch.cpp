#include "PhoneSearch.h"

#include "WaitForMatch.h"
#include "async/Cancelled.h"
#include "discovery/ServiceNaming.h"
#include "tools/adb/MirrorError.h"

#include <algorithm>

namespace lumatra {

namespace {

const QString serialProperty = QStringLiteral("ro.serialno");

const WirelessDevice* withTransport(const QList<WirelessDevice>& devices, const QString& transport)
{
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const WirelessDevice& d) { return d.transport == transport; });
    return found == devices.end() ? nullptr : &*found;
}

} // namespace

PhoneSearch::PhoneSearch(ToolLayer& tools, Clock& clock, const RememberedPhoneStore& store)
    : tools_(tools)
    , clock_(clock)
    , store_(store)
{
}

Task<bool> PhoneSearch::connectQuietly(QString address)
{
    try {
        co_await tools_.connect(address, std::chrono::seconds(3));
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

Task<PhoneSearch::Pass> PhoneSearch::rememberedDevice()
{
    const RememberedPhone remembered = store_.phone();
    const std::optional<QString> identity = remembered.identity;
    const std::optional<QString> guid = remembered.connectionIdentifier();
    if (!identity && !guid)
        throw MirrorError(MirrorError::identityNeeded);

    const QList<WirelessDevice> devices = co_await tools_.devices();
    Pass pass;
    for (const WirelessDevice& device : devices) {
        const bool guidMatch = guid && connectionGUID(device.transport) == guid;
        std::optional<QString> serial;
        if (identity)
            serial = co_await tools_.property(serialProperty, device);
        if (serial) {
            // The serial is the proof: a matching identifier does not outweigh it.
            if (*serial == *identity)
                co_return Pass{device, false, serial};
            pass.sawOtherPhone = true;
        } else if (guidMatch) {
            const bool responsive = co_await tools_.isResponsive(device);
            if (responsive)
                co_return Pass{device, false, std::nullopt};
        }
        co_await throwIfCancelled();
    }

    QStringList candidates;
    if (guid) {
        QList<WirelessService> announced;
        try {
            announced = co_await tools_.services();
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            // Without services the last address is still worth a try.
        }
        for (const WirelessService& service : announced) {
            if (service.type == WirelessService::connection && service.matchesGUID(*guid) &&
                !candidates.contains(service.address))
                candidates.append(service.address);
        }
    }
    if (const auto address = remembered.lastAddress(); address && !candidates.contains(*address))
        candidates.append(*address);

    for (const QString& candidate : candidates) {
        if (withTransport(devices, candidate))
            continue; // examined above
        co_await throwIfCancelled();
        const bool connected = co_await connectQuietly(candidate);
        if (!connected)
            continue;
        // Without a serial to compare, the pass cannot tell which phone answered.
        if (!identity)
            co_return Pass{std::nullopt, pass.sawOtherPhone, std::nullopt};
        const QList<WirelessDevice> now = co_await tools_.devices();
        const WirelessDevice* device = withTransport(now, candidate);
        if (!device)
            continue;
        const WirelessDevice found = *device;
        const auto serial = co_await tools_.property(serialProperty, found);
        if (serial == identity)
            co_return Pass{found, false, serial};
        if (serial)
            pass.sawOtherPhone = true;
    }
    co_return pass;
}

Task<std::optional<PhoneSearch::Pass>> PhoneSearch::waitForRemembered(int seconds,
                                                                      bool& sawOtherPhone)
{
    // g++ 12 mishandles a capturing lambda inside a co_await operand: name it first.
    const Match<Pass> onePass = [this, &sawOtherPhone]() -> Task<std::optional<Pass>> {
        const Pass pass = co_await rememberedDevice();
        sawOtherPhone = sawOtherPhone || pass.sawOtherPhone;
        co_return pass.device ? std::optional(pass) : std::nullopt;
    };
    co_return co_await waitForMatch<Pass>(clock_, seconds, onePass);
}

} // namespace lumatra
