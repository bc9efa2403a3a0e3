// MirrorModel: pairing a new phone, connecting one by its address, and the
// keyboard settings of the mirrored phone.

#include "MirrorModel.h"

#include "ControllerLog.h"
#include "async/Cancelled.h"
#include "discovery/ServiceNaming.h"

#include <QSet>

#include <algorithm>

namespace lumatra {

// Runs one discovery and discards the result. A cancel ends it silently and other failures are
// only logged, so no error from services() reaches the caller.
Task<void> MirrorModel::preparePairingDiscovery()
{
    try {
        co_await tools_->services();
    } catch (const Cancelled&) {
    } catch (...) {
        qCInfo(lcController, "Initial wireless discovery unavailable");
    }
}

// Accepts exactly six digits once spaces are dropped and full-width forms are mapped; anything
// else gives nullopt.
std::optional<QString> MirrorModel::normalizedPairingCode(const QString& text)
{
    QString code;
    for (const QChar c : text) {
        if (c.isSpace()) // every Unicode space and line break, the ideographic space too
            continue;
        // Full-width forms of ASCII (U+FF01 to U+FF5E) become ASCII.
        const char16_t unit = c.unicode();
        // Full-width 1 is U+FF11, and 0xFF11 - 0xFEE0 = 0x31, the ASCII digit 1.
        code.append(unit >= 0xFF01 && unit <= 0xFF5E ? QChar(char16_t(unit - 0xFEE0)) : c);
    }
    // Compares with the ASCII range, so digits of other scripts are refused. An empty code passes
    // this test and is stopped by the size check.
    const bool digits =
        std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (code.size() != 6 || !digits)
        return std::nullopt;
    return code;
}

bool MirrorModel::hasValidPairingCode() const
{
    return normalizedPairingCode(code_).has_value();
}

void MirrorModel::pair()
{
    // Taken now: the user may edit the fields while the pairing runs.
    const std::optional<QString> code = normalizedPairingCode(code_);
    const QString address = pairingAddress_.trimmed();
    // An invalid code is passed on as nullopt, so that it is reported through the error handling
    // of perform() like other failures. While busy or mirroring, perform() ignores the request.
    perform(MirrorStatus::pairing,
            [this, code, address] { return pairWithCode(code, address); });
}

// Pairs at the typed address if there is one, otherwise at the one phone found offering pairing.
// Both ways may yield no GUID, which finishPairing() accepts.
Task<void> MirrorModel::pairWithCode(std::optional<QString> code, QString typedAddress)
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
    // Has to be read before pairing: without a GUID, pairedDevice() recognises the new phone by
    // its absence from this set.
    const QSet<QString> known = co_await connectedTransports();

    std::optional<QString> pairedGUID;
    if (target) {
        pairedGUID = co_await tools_->pair(*target, *code);
    } else {
        setStatus(MirrorStatus::findingPairing);
        // g++ 12 mishandles a capturing lambda inside a co_await operand: name it first.
        const Match<WirelessService> offered = [this] { return pairingService(); };
        const auto service = co_await waitForMatch<WirelessService>(8, offered);
        if (!service)
            throw MirrorError(MirrorError::pairingAddressNeeded);
        setStatus(MirrorStatus::pairing);
        pairedGUID = co_await pairAtService(*service, *code);
    }
    co_await finishPairing(pairedGUID, known);
}

// Stores transports in canonical form; pairedDevice() applies the same form before it compares.
Task<QSet<QString>> MirrorModel::connectedTransports()
{
    QSet<QString> known;
    const QList<WirelessDevice> devices = co_await tools_->devices();
    for (const WirelessDevice& device : devices)
        known.insert(canonical(device.transport));
    co_return known;
}

// Common end of pairing by code and by QR code: waits for the phone to be listed, then for it to
// answer, then opens the mirror.
Task<void> MirrorModel::finishPairing(std::optional<QString> pairedGUID, QSet<QString> known)
{
    // A cancelled flow must stop here, before it clears fields and changes the status.
    co_await throwIfCancelled();
    qCInfo(lcController, "Wireless pairing succeeded");
    setCode(QString());
    setPairingAddress(QString());
    setStatus(MirrorStatus::finding);

    const Match<WirelessDevice> pairedPhone = [this, pairedGUID, known] {
        return pairedDevice(pairedGUID, known);
    };
    const auto device = co_await waitForMatch<WirelessDevice>(8, pairedPhone);
    if (!device)
        throw MirrorError(MirrorError::connectAddressNeeded);
    // A listed phone may not answer yet, so this second wait asks the same device until it
    // responds or the limit is reached.
    const Match<WirelessDevice> answering = [this, device]() -> Task<std::optional<WirelessDevice>> {
        const bool responsive = co_await tools_->isResponsive(*device);
        co_return responsive ? device : std::nullopt;
    };
    const auto ready = co_await waitForMatch<WirelessDevice>(4, answering);
    if (!ready)
        throw MirrorError(MirrorError::connectAddressNeeded);
    // The last argument marks a mirror that follows a pairing, which gives it the single retry in
    // mirrorExited().
    co_await open(*ready, pairedGUID, false, true);
    // Reached only if open() did not throw, so after a failure this flow leaves the pairing view
    // as it is.
    setShowPairing(false);
}

// Counts names, not entries: one phone listed twice under the same name is still a single offer,
// and its first entry is used. No offer gives nullopt.
Task<std::optional<WirelessService>> MirrorModel::pairingService()
{
    QList<WirelessService> offered;
    QSet<QString> names;
    const QList<WirelessService> services = co_await tools_->services();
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

// Follows at most one change of address. Only pairingUnreachable leads to a second try; other
// errors go straight to the caller.
Task<std::optional<QString>> MirrorModel::pairAtService(WirelessService service, QString code)
{
    try {
        co_return co_await tools_->pair(service.address, code);
    } catch (const MirrorError& error) {
        if (error != MirrorError::pairingUnreachable)
            throw;
    }
    // The phone opens a new pairing port each time its dialog comes up: look
    // for the same service at another address.
    tools_->resetDiscovery();
    const Match<WirelessService> elsewhere = [this, service]() -> Task<std::optional<WirelessService>> {
        const QList<WirelessService> services = co_await tools_->services();
        for (const WirelessService& found : services) {
            if (found.type == service.type && found.name == service.name &&
                found.address != service.address)
                co_return found;
        }
        co_return std::nullopt;
    };
    const auto moved = co_await waitForMatch<WirelessService>(4, elsewhere);
    if (!moved)
        throw MirrorError(MirrorError::pairingUnreachable);
    co_return co_await tools_->pair(moved->address, code);
}

// With a GUID, looks first among the connected devices, then among announced connection services,
// which it tries to connect itself. Returns nullopt while the phone cannot be singled out.
Task<std::optional<WirelessDevice>> MirrorModel::pairedDevice(std::optional<QString> pairedGUID,
                                                              QSet<QString> known)
{
    const QList<WirelessDevice> devices = co_await tools_->devices();
    if (!pairedGUID) {
        // No identifier: the one phone that was not connected before pairing.
        QList<WirelessDevice> fresh;
        std::copy_if(devices.begin(), devices.end(), std::back_inserter(fresh),
                     [&](const WirelessDevice& d) { return !known.contains(canonical(d.transport)); });
        // With A known before, a list of A and B gives B, while A, B and C gives nothing because B
        // and C cannot be told apart.
        co_return fresh.size() == 1 ? std::optional(fresh.first()) : std::nullopt;
    }
    for (const WirelessDevice& device : devices) {
        if (matches(device.transport, *pairedGUID))
            co_return device;
    }
    const QList<WirelessService> services = co_await tools_->services();
    for (const WirelessService& service : services) {
        if (service.type != WirelessService::connection || !service.matchesGUID(*pairedGUID))
            continue;
        co_await throwIfCancelled();
        const bool connected = co_await connectQuietly(service.address);
        // A failed connection is no error here; the next announced service may be the one that
        // works.
        if (!connected)
            continue;
        // Listed again because the earlier list predates the connection. The phone may appear
        // under its address or under its service name.
        const QList<WirelessDevice> now = co_await tools_->devices();
        for (const WirelessDevice& device : now) {
            if (device.transport == service.address || service.matchesTransport(device.transport))
                co_return device;
        }
    }
    co_return std::nullopt;
}

void MirrorModel::connectManually()
{
    const QString typed = connectionAddress_;
    // The address is checked inside the operation, so an invalid one shows up as a status.
    perform(MirrorStatus::finding, [this, typed] { return connectToAddress(typed); });
}

Task<void> MirrorModel::connectToAddress(QString typed)
{
    const std::optional<QString> target = ADBTools::address(typed);
    if (!target)
        throw MirrorError(MirrorError::invalidAddress);
    co_await tools_->connect(*target);
    const Match<WirelessDevice> listed = [this, target]() -> Task<std::optional<WirelessDevice>> {
        const QList<WirelessDevice> devices = co_await tools_->devices();
        for (const WirelessDevice& device : devices) {
            if (device.transport == *target)
                co_return device;
        }
        // Connected by address, listed under its mDNS name.
        const QList<WirelessService> services = co_await tools_->services();
        for (const WirelessService& service : services) {
            if (service.type != WirelessService::connection || service.address != *target)
                continue;
            for (const WirelessDevice& device : devices) {
                if (service.matchesTransport(device.transport))
                    co_return device;
            }
            // The address has been found but its phone is not listed yet; further services are not
            // searched in this pass.
            break;
        }
        co_return std::nullopt;
    };
    const auto device = co_await waitForMatch<WirelessDevice>(5, listed);
    if (!device)
        throw MirrorError(MirrorError::connectFailed);
    co_await open(*device, std::nullopt, false, false);
    // Cleared only after open() succeeded, so a failed attempt keeps the typed address for
    // correction.
    setConnectionAddress(QString());
}

void MirrorModel::openKeyboardSettings()
{
    if (!mirroring_ || !activeDevice_)
        return;
    // A request still under way for an earlier press makes way for this one.
    keyboardSettings_.retire();
    // Token and device are passed by value, since the mirror may be stopped or replaced while the
    // request waits.
    keyboardSettings_ = Operation<void>::start(requestKeyboardSettings(mirrorID_, *activeDevice_));
}

Task<void> MirrorModel::requestKeyboardSettings(QUuid token, WirelessDevice device)
{
    const bool opened = co_await tools_->openKeyboardSettings(device);
    // The answer belongs to the mirror it was asked for.
    if (mirrorID_ != token || !mirroring_)
        co_return;
    // Success sets the mirroring status again, which also replaces a failure shown for an earlier
    // press.
    setStatus(opened ? MirrorStatus::mirroring : MirrorStatus::keyboardSettingsFailed);
}

} // namespace lumatra
