#include "Pairing.h"

#include "ControllerLog.h"
#include "WaitForMatch.h"
#include "async/Cancelled.h"
#include "discovery/ServiceNaming.h"
#include "tools/adb/ADBTools.h"

#include <algorithm>
#include <utility>

namespace lumatra {

namespace {

constexpr int scanLimitSeconds = 120;

} // namespace

Pairing::Pairing(Setup setup)
    : tools_(setup.tools)
    , clock_(setup.clock)
    , state_(setup.state)
    , session_(setup.session)
    , operation_(setup.operation)
    , search_(setup.search)
    , paired_(std::move(setup.paired))
{
}

Pairing::~Pairing()
{
    // The wait captures this object: it goes first, a retired one too.
    std::exchange(qrWait_, {}).reset();
}

Task<void> Pairing::preparePairingDiscovery()
{
    try {
        co_await tools_.services();
    } catch (const Cancelled&) {
    } catch (...) {
        qCInfo(lcController, "Initial wireless discovery unavailable");
    }
}

std::optional<QString> Pairing::normalizedPairingCode(const QString& text)
{
    QString code;
    for (const QChar c : text) {
        if (c.isSpace()) // every Unicode space and line break, the ideographic space too
            continue;
        // Full-width forms of ASCII (U+FF01 to U+FF5E) become ASCII.
        const char16_t unit = c.unicode();
        code.append(unit >= 0xFF01 && unit <= 0xFF5E ? QChar(char16_t(unit - 0xFEE0)) : c);
    }
    const bool digits =
        std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (code.size() != 6 || !digits)
        return std::nullopt;
    return code;
}

void Pairing::pair()
{
    // Taken now: the user may edit the fields while the pairing runs.
    const std::optional<QString> code = normalizedPairingCode(state_.code());
    const QString address = state_.pairingAddress().trimmed();
    operation_.perform(MirrorStatus::pairing,
                       [this, code, address] { return pairWithCode(code, address); });
}

Task<void> Pairing::pairWithCode(std::optional<QString> code, QString typedAddress)
{
    if (!code)
        throw MirrorError(MirrorError::invalidCode);
    std::optional<QString> target;
    if (!typedAddress.isEmpty()) {
        // Checked before any command runs: what the user typed reaches adb
        // only as a numeric address.
        target = ADBTools::address(typedAddress);
        if (!target)
            throw MirrorError(MirrorError::invalidAddress);
    }
    const QSet<QString> known = co_await connectedTransports();

    std::optional<QString> pairedGUID;
    if (target) {
        pairedGUID = co_await tools_.pair(*target, *code);
    } else {
        state_.setStatus(MirrorStatus::findingPairing);
        // g++ 12 mishandles a capturing lambda inside a co_await operand: name it first.
        const Match<WirelessService> offered = [this] { return pairingService(); };
        const auto service = co_await waitForMatch<WirelessService>(clock_, 8, offered);
        if (!service)
            throw MirrorError(MirrorError::pairingAddressNeeded);
        state_.setStatus(MirrorStatus::pairing);
        pairedGUID = co_await pairAtService(*service, *code);
    }
    co_await finishPairing(pairedGUID, known);
}

Task<QSet<QString>> Pairing::connectedTransports()
{
    QSet<QString> known;
    const QList<WirelessDevice> devices = co_await tools_.devices();
    for (const WirelessDevice& device : devices)
        known.insert(canonical(device.transport));
    co_return known;
}

Task<void> Pairing::finishPairing(std::optional<QString> pairedGUID, QSet<QString> known)
{
    co_await throwIfCancelled();
    qCInfo(lcController, "Wireless pairing succeeded");
    state_.setCode(QString());
    state_.setPairingAddress(QString());
    state_.setStatus(MirrorStatus::finding);

    const Match<WirelessDevice> pairedPhone = [this, pairedGUID, known] {
        return pairedDevice(pairedGUID, known);
    };
    const auto device = co_await waitForMatch<WirelessDevice>(clock_, 8, pairedPhone);
    if (!device)
        throw MirrorError(MirrorError::connectAddressNeeded);
    const Match<WirelessDevice> answering = [this, device]() -> Task<std::optional<WirelessDevice>> {
        const bool responsive = co_await tools_.isResponsive(*device);
        co_return responsive ? device : std::nullopt;
    };
    const auto ready = co_await waitForMatch<WirelessDevice>(clock_, 4, answering);
    if (!ready)
        throw MirrorError(MirrorError::connectAddressNeeded);
    co_await session_.open(*ready, pairedGUID, false, true);
    paired_();
    state_.setShowPairing(false);
    // The QR way closes with the section.
    stopQRPairing();
}

Task<std::optional<WirelessService>> Pairing::pairingService()
{
    QList<WirelessService> offered;
    QSet<QString> names;
    const QList<WirelessService> services = co_await tools_.services();
    for (const WirelessService& service : services) {
        if (service.type == WirelessService::pairing) {
            offered.append(service);
            names.insert(service.name);
        }
    }
    // Several phones offer pairing: only the user knows which one is meant.
    if (names.size() > 1)
        throw MirrorError(MirrorError::pairingAddressNeeded);
    co_return offered.isEmpty() ? std::nullopt : std::optional(offered.first());
}

Task<std::optional<QString>> Pairing::pairAtService(WirelessService service, QString code)
{
    try {
        co_return co_await tools_.pair(service.address, code);
    } catch (const MirrorError& error) {
        if (error != MirrorError::pairingUnreachable)
            throw;
    }
    // The phone opens a new pairing port each time its dialog comes up: look
    // for the same service at another address.
    tools_.resetDiscovery();
    const Match<WirelessService> elsewhere = [this, service]() -> Task<std::optional<WirelessService>> {
        const QList<WirelessService> services = co_await tools_.services();
        for (const WirelessService& found : services) {
            if (found.type == service.type && found.name == service.name &&
                found.address != service.address)
                co_return found;
        }
        co_return std::nullopt;
    };
    const auto moved = co_await waitForMatch<WirelessService>(clock_, 4, elsewhere);
    if (!moved)
        throw MirrorError(MirrorError::pairingUnreachable);
    co_return co_await tools_.pair(moved->address, code);
}

Task<std::optional<WirelessDevice>> Pairing::pairedDevice(std::optional<QString> pairedGUID,
                                                              QSet<QString> known)
{
    const QList<WirelessDevice> devices = co_await tools_.devices();
    if (!pairedGUID) {
        // No identifier: the one phone that was not connected before pairing.
        QList<WirelessDevice> fresh;
        std::copy_if(devices.begin(), devices.end(), std::back_inserter(fresh),
                     [&](const WirelessDevice& d) { return !known.contains(canonical(d.transport)); });
        co_return fresh.size() == 1 ? std::optional(fresh.first()) : std::nullopt;
    }
    for (const WirelessDevice& device : devices) {
        if (matches(device.transport, *pairedGUID))
            co_return device;
    }
    const QList<WirelessService> services = co_await tools_.services();
    for (const WirelessService& service : services) {
        if (service.type != WirelessService::connection || !service.matchesGUID(*pairedGUID))
            continue;
        co_await throwIfCancelled();
        const bool connected = co_await search_.connectQuietly(service.address);
        if (!connected)
            continue;
        const QList<WirelessDevice> now = co_await tools_.devices();
        for (const WirelessDevice& device : now) {
            if (device.transport == service.address || service.matchesTransport(device.transport))
                co_return device;
        }
    }
    co_return std::nullopt;
}

void Pairing::connectManually()
{
    const QString typed = state_.connectionAddress();
    operation_.perform(MirrorStatus::finding, [this, typed] { return connectToAddress(typed); });
}

Task<void> Pairing::connectToAddress(QString typed)
{
    const std::optional<QString> target = ADBTools::address(typed);
    if (!target)
        throw MirrorError(MirrorError::invalidAddress);
    co_await tools_.connect(*target);
    const Match<WirelessDevice> listed = [this, target]() -> Task<std::optional<WirelessDevice>> {
        const QList<WirelessDevice> devices = co_await tools_.devices();
        for (const WirelessDevice& device : devices) {
            if (device.transport == *target)
                co_return device;
        }
        // Connected by address, listed under its mDNS name.
        const QList<WirelessService> services = co_await tools_.services();
        for (const WirelessService& service : services) {
            if (service.type != WirelessService::connection || service.address != *target)
                continue;
            for (const WirelessDevice& device : devices) {
                if (service.matchesTransport(device.transport))
                    co_return device;
            }
            break;
        }
        co_return std::nullopt;
    };
    const auto device = co_await waitForMatch<WirelessDevice>(clock_, 5, listed);
    if (!device)
        throw MirrorError(MirrorError::connectFailed);
    co_await session_.open(*device, std::nullopt, false, false);
    state_.setConnectionAddress(QString());
}

void Pairing::startQRPairing()
{
    qrWait_.retire();
    const PairingQRCode code = PairingQRCode::random();
    state_.setPairingQRCode(code);
    qrWait_ = Operation<void>::start(waitForQRScan(code));
}

void Pairing::stopQRPairing()
{
    qrWait_.retire();
    if (state_.pairingQRCode())
        state_.setPairingQRCode(std::nullopt);
}

Task<void> Pairing::waitForQRScan(PairingQRCode code)
{
    const QString name = canonical(code.name);
    const Match<WirelessService> scanned = [this, name]() -> Task<std::optional<WirelessService>> {
        const QList<WirelessService> services = co_await tools_.services();
        for (const WirelessService& service : services) {
            if (service.type == WirelessService::pairing && service.name == name)
                co_return service;
        }
        co_return std::nullopt;
    };
    std::optional<WirelessService> service;
    std::optional<MirrorStatus> failure;
    try {
        service = co_await waitForMatch<WirelessService>(clock_, scanLimitSeconds, scanned);
        if (!service)
            failure = MirrorStatus::qrTimeout;
    } catch (const Cancelled&) {
        throw;
    } catch (const MirrorError& error) {
        failure = error;
    } catch (...) {
        failure = MirrorStatus::failed;
    }
    // Used up either way: a phone that scans it later finds nobody pairing.
    state_.setPairingQRCode(std::nullopt);
    if (failure) {
        // Only an idle controller shows it; a flow the user started meanwhile has its own status.
        if (state_.idle())
            state_.setStatus(*failure);
        co_return;
    }
    const QString address = service->address;
    const QString password = code.password;
    operation_.perform(MirrorStatus::pairing, [this, address, password]() -> Task<void> {
        const QSet<QString> known = co_await connectedTransports();
        const std::optional<QString> pairedGUID =
            co_await tools_.pairWithQRCode(address, password);
        co_await finishPairing(pairedGUID, known);
    });
}

} // namespace lumatra
