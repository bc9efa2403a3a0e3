// MirrorModel: the remembered phone, finding it again and reopening it.

#include "MirrorModel.h"

#include "RememberedPhone.h"
#include "async/Cancelled.h"
#include "discovery/ServiceNaming.h"

#include <algorithm>

namespace lumatra {

namespace {

const QString serialProperty = QStringLiteral("ro.serialno");
const QString modelProperty = QStringLiteral("ro.product.model");

const WirelessDevice* withTransport(const QList<WirelessDevice>& devices, const QString& transport)
{
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const WirelessDevice& d) { return d.transport == transport; });
    return found == devices.end() ? nullptr : &*found;
}

} // namespace

std::optional<QString> MirrorModel::rememberedGUID() const
{
    return RememberedPhone::read(*defaults_).connectionIdentifier();
}

Task<bool> MirrorModel::connectQuietly(QString address)
{
    try {
        co_await tools_->connect(address, std::chrono::seconds(3));
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return false;
    }
    co_return true;
}

Task<MirrorModel::SearchPass> MirrorModel::rememberedDevice()
{
    const RememberedPhone remembered = RememberedPhone::read(*defaults_);
    const std::optional<QString> identity = remembered.identity;
    const std::optional<QString> guid = remembered.connectionIdentifier();
    if (!identity && !guid)
        throw MirrorError(MirrorError::identityNeeded);

    const QList<WirelessDevice> devices = co_await tools_->devices();
    SearchPass pass;
    for (const WirelessDevice& device : devices) {
        const bool guidMatch = guid && connectionGUID(device.transport) == guid;
        std::optional<QString> serial;
        if (identity)
            serial = co_await tools_->property(serialProperty, device);
        if (serial) {
            // The serial is the proof: a matching identifier does not outweigh it.
            if (*serial == *identity)
                co_return SearchPass{device, false};
            pass.sawOtherPhone = true;
        } else if (guidMatch) {
            const bool responsive = co_await tools_->isResponsive(device);
            if (responsive)
                co_return SearchPass{device, false};
        }
        co_await throwIfCancelled();
    }

    QStringList candidates;
    if (guid) {
        QList<WirelessService> announced;
        try {
            announced = co_await tools_->services();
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
            co_return SearchPass{std::nullopt, pass.sawOtherPhone};
        const QList<WirelessDevice> now = co_await tools_->devices();
        const WirelessDevice* device = withTransport(now, candidate);
        if (!device)
            continue;
        const WirelessDevice found = *device;
        const auto serial = co_await tools_->property(serialProperty, found);
        if (serial == identity)
            co_return SearchPass{found, false};
        if (serial)
            pass.sawOtherPhone = true;
    }
    co_return pass;
}

Task<std::optional<WirelessDevice>> MirrorModel::waitForRemembered(int seconds, bool& sawOtherPhone)
{
    // g++ 12 mishandles a capturing lambda inside a co_await operand: name it first.
    const Match<WirelessDevice> onePass = [this, &sawOtherPhone]() -> Task<std::optional<WirelessDevice>> {
        const SearchPass pass = co_await rememberedDevice();
        sawOtherPhone = sawOtherPhone || pass.sawOtherPhone;
        co_return pass.device;
    };
    co_return co_await waitForMatch<WirelessDevice>(seconds, onePass);
}

Task<void> MirrorModel::open(WirelessDevice device, std::optional<QString> pairedGUID,
                             bool reopening, bool retryAfterPairing)
{
    const std::optional<QString> serial = co_await tools_->property(serialProperty, device);
    const std::optional<QString> newGUID =
        pairedGUID ? std::optional<QString>(canonical(*pairedGUID)) : connectionGUID(device.transport);
    const RememberedPhone stored = RememberedPhone::read(*defaults_);
    const std::optional<QString> remembered = stored.connectionIdentifier();
    if (reopening && stored.identity && serial && *stored.identity != *serial)
        throw MirrorError(MirrorError::wrongDevice);

    const bool sameTransport =
        stored.transport && canonical(*stored.transport) == canonical(device.transport);
    bool sameDevice = reopening;
    if (!reopening)
        sameDevice = newGUID && remembered ? *newGUID == *remembered : !newGUID && sameTransport;
    bool keepGUID = reopening;
    if (!reopening)
        keepGUID = serial ? stored.identity == serial : sameDevice;

    const std::optional<QString> model = co_await tools_->property(modelProperty, device);
    const QString name = model.value_or(device.name);
    const std::optional<QString> address = co_await tools_->address(device);
    co_await throwIfCancelled();

    recoveryDeadline_.reset();
    launch(WirelessDevice{device.transport, name}, retryAfterPairing);

    RememberedPhone next;
    next.transport = device.transport;
    next.identity = serial ? serial : sameDevice ? stored.identity : std::nullopt;
    next.guid = newGUID ? newGUID : keepGUID ? remembered : std::nullopt;
    next.model = name;
    next.address = address;
    next.write(*defaults_);
}

void MirrorModel::openRemembered()
{
    if (preferExternalDisplay_ && !secondaryDisplayAvailable_) {
        setStatus(displayError());
        return;
    }
    perform(MirrorStatus::finding, [this] { return reopenRemembered(); });
}

Task<void> MirrorModel::reopenRemembered()
{
    bool sawOtherPhone = false;
    const auto device = co_await waitForRemembered(24, sawOtherPhone);
    if (!device)
        throw MirrorError(sawOtherPhone ? MirrorError::wrongDevice : MirrorError::noDevice);
    co_await open(*device, std::nullopt, true, false);
}

} // namespace lumatra
