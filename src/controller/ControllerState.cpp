/*
 * Picks the idle status by first match: unusable tools outrank a known device, which outranks the
 * pairing check; an absent tools report blocks nothing.
 */
#include "ControllerState.h"

namespace lumatra {

MirrorStatus ControllerState::idleStatus() const
{
    if (toolsReport_ && !toolsReport_->mirrorUsable())
        return MirrorError(MirrorError::toolsMissing);
    if (deviceName_)
        return MirrorStatus::ready;
    if (!pairingAvailable())
        return MirrorStatus::pairingUnsupported;
    return MirrorStatus::firstConnection;
}

} // namespace lumatra
