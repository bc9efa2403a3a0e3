#include "MirrorError.h"

namespace lumatra {

const char* MirrorError::key() const noexcept
{
    switch (case_) {
    case toolsMissing: return "error.tools";
    case adbUnavailable: return "error.adb";
    case noDevice: return "error.no_device";
    case multipleDevices: return "error.multiple_devices";
    case wrongDevice: return "error.wrong_device";
    case identityNeeded: return "error.device_identity";
    case invalidCode: return "error.code";
    case invalidAddress: return "error.address";
    case pairingAddressNeeded: return "error.pairing_address";
    case pairingFailed: return "error.pair";
    case pairingUnreachable: return "error.pair_unreachable";
    case pairingInterrupted: return "error.pair_interrupted";
    case pairingIncompleteReply: return "error.pair_reply";
    case pairingTimedOut: return "error.pair_timeout";
    case connectAddressNeeded: return "error.connect_address";
    case connectFailed: return "error.connect";
    case mirrorFailed: return "error.mirror";
    case secondaryDisplayUnavailable: return "error.secondary_display";
    }
    return "error.adb";
}

std::optional<MirrorError> MirrorError::fromKey(const QString& key)
{
    for (Case value : allCases) {
        if (key == QLatin1String(MirrorError(value).key()))
            return MirrorError(value);
    }
    return std::nullopt;
}

} // namespace lumatra
