// MirrorModel: pairing by QR code. The phone scans a code that names a
// service and a password; it then announces its pairing service under that
// name, and adb pairs with the password.

#include "MirrorModel.h"

#include "async/Cancelled.h"
#include "discovery/ServiceNaming.h"

namespace lumatra {

namespace {

constexpr int scanLimitSeconds = 120;

} // namespace

std::optional<QString> MirrorModel::pairingQRPayload() const
{
    if (!pairingQRCode_)
        return std::nullopt;
    return pairingQRCode_->payload();
}

void MirrorModel::startQRPairing()
{
    qrWait_.retire();
    const PairingQRCode code = PairingQRCode::random();
    setPairingQRCode(code);
    qrWait_ = Operation<void>::start(waitForQRScan(code));
}

void MirrorModel::stopQRPairing()
{
    qrWait_.retire();
    if (pairingQRCode_)
        setPairingQRCode(std::nullopt);
}

void MirrorModel::setPairingQRCode(std::optional<PairingQRCode> code)
{
    assign(pairingQRCode_, std::move(code), Property::pairingQRCode);
}

Task<void> MirrorModel::waitForQRScan(PairingQRCode code)
{
    const QString name = canonical(code.name);
    const Match<WirelessService> scanned = [this, name]() -> Task<std::optional<WirelessService>> {
        const QList<WirelessService> services = co_await tools_->services();
        for (const WirelessService& service : services) {
            if (service.type == WirelessService::pairing && service.name == name)
                co_return service;
        }
        co_return std::nullopt;
    };
    std::optional<WirelessService> service;
    std::optional<MirrorStatus> failure;
    try {
        service = co_await waitForMatch<WirelessService>(scanLimitSeconds, scanned);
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
    setPairingQRCode(std::nullopt);
    if (failure) {
        // Only an idle controller shows it; a flow the user started meanwhile has its own status.
        if (idle())
            setStatus(*failure);
        co_return;
    }
    const QString address = service->address;
    const QString password = code.password;
    perform(MirrorStatus::pairing, [this, address, password]() -> Task<void> {
        const QSet<QString> known = co_await connectedTransports();
        const std::optional<QString> pairedGUID =
            co_await tools_->pairWithQRCode(address, password);
        co_await finishPairing(pairedGUID, known);
    });
}

} // namespace lumatra
