#include "MirrorModel.h"

#include "async/ConnectionLog.h"

namespace lumatra {

// Placeholders until the environment reactions land.
void MirrorModel::willSleep()
{
    sleeping_ = true;
}

void MirrorModel::didWake()
{
    sleeping_ = false;
}

void MirrorModel::networkChanged(bool available)
{
    networkAvailable_ = available;
}

void MirrorModel::displayChanged()
{
    displayChanged(externalDisplayAttached(), tools_->mirrorDisplayStillAvailable());
}

void MirrorModel::checkAfterEnvironmentChange() {}

void MirrorModel::suspendMirror(const QString& status)
{
    healthCheck_.cancel();
    cancelOperation();
    recoveryDeadline_.reset();
    stopMirror();
    setStatus(status);
    qCInfo(lcConnection, "Mirroring suspended with resume requested: %s", qUtf8Printable(status));
}

void MirrorModel::displayChanged(bool available, bool mirrorDisplayAvailable)
{
    setSecondaryDisplayAvailable(available);
    if (wantsMirror_ && preferExternalDisplay_ && (!available || (mirroring_ && !mirrorDisplayAvailable)))
        suspendMirror(displayError());
    if (status_ != displayError())
        return;
    if (!available && preferExternalDisplay_)
        return;
    if (wantsMirror_)
        recover();
    else
        setStatus(idleStatus());
}

void MirrorModel::recover()
{
    if (!wantsMirror_ || mirroring_ || operation_)
        return;
    if (preferExternalDisplay_ && !secondaryDisplayAvailable_) {
        setStatus(displayError());
        return;
    }
    if (sleeping_ || !networkAvailable_) {
        setStatus(QStringLiteral("status.waiting_for_network"));
        return;
    }
    if (!recoveryDeadline_)
        recoveryDeadline_ = clock_.now() + recoveryFastRetryDuration_;
    perform(QStringLiteral("status.reconnecting"), [this] { return recoveryLoop(); });
}

Task<void> MirrorModel::recoveryLoop()
{
    // Finding the remembered phone again comes with the remembered-device
    // search; until then the loop ends at once and leaves the status showing
    // that the mirror is being brought back.
    co_return;
}

} // namespace lumatra
