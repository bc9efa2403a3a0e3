/*
 * Brings a wanted mirror back after sleep, network loss, a missing display or a dropped link.
 * Events either suspend the mirror or start a delayed health check, and the ways back meet in
 * recover(), which runs the retry loop through perform(). Each attempt looks up the remembered
 * phone and hands it to launch(). wantsMirror_ gates all of this, and recoveryDeadline_ lets
 * successive recoveries share one fast-retry window.
 */
#include "MirrorModel.h"

#include "ControllerLog.h"
#include "RememberedPhone.h"

#include <utility>

namespace lumatra {

using namespace std::chrono_literals;

void MirrorModel::willSleep()
{
    sleeping_ = true;
    if (wantsMirror_) {
        suspendMirror(MirrorStatus::waitingForWake);
        qCInfo(lcController, "Computer will sleep with mirroring requested");
    } else {
        qCInfo(lcController, "Computer will sleep without mirroring requested");
    }
}

void MirrorModel::didWake()
{
    // Cleared first, because the checks below refuse to start anything while it is set.
    sleeping_ = false;
    // What the browser found before the sleep may be long gone.
    tools_->resetDiscovery();
    qCInfo(lcController, "Computer woke; checking the requested session");
    displayChanged();
    checkAfterEnvironmentChange();
}

void MirrorModel::networkChanged(bool available)
{
    const bool wasAvailable = std::exchange(networkAvailable_, available);
    if (available) {
        checkAfterEnvironmentChange();
        return;
    }
    // Only the change from available to unavailable resets discovery; repeated reports of a lost
    // network do not.
    if (wasAvailable)
        tools_->resetDiscovery();
    // A running mirror is left alone: if its link really died, its exit
    // starts the recovery.
    if (!wantsMirror_ || mirroring_)
        return;
    cancelOperation();
    recoveryDeadline_.reset();
    setStatus(MirrorStatus::waitingForNetwork);
}

void MirrorModel::displayChanged()
{
    displayChanged(externalDisplayAttached(), tools_->mirrorDisplayStillAvailable());
}

void MirrorModel::displayChanged(bool available, bool mirrorDisplayAvailable)
{
    setSecondaryDisplayAvailable(available);
    // If the mirror's display is gone but another is attached, the mirror is suspended here and
    // the same call goes on to recover().
    if (wantsMirror_ && preferExternalDisplay_ &&
        (!available || (mirroring_ && !mirrorDisplayAvailable)))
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

// Keeps wantsMirror_ set and clears the deadline, so the later resume starts with a full
// fast-retry window.
void MirrorModel::suspendMirror(const MirrorStatus& status)
{
    healthCheck_.cancel();
    cancelOperation();
    recoveryDeadline_.reset();
    stopMirror();
    setStatus(status);
    qCInfo(lcController, "Mirroring suspended with resume requested: %s", qUtf8Printable(status.key()));
}

bool MirrorModel::environmentAllowsMirror() const
{
    return wantsMirror_ && !sleeping_ && networkAvailable_;
}

void MirrorModel::checkAfterEnvironmentChange()
{
    if (!environmentAllowsMirror())
        return;
    // A newer event replaces a check still waiting, so the settling time starts again.
    healthCheck_.retire();
    healthCheck_ = Operation<void>::start(checkHealth());
}

Task<void> MirrorModel::checkHealth()
{
    // Links and addresses settle for a moment after a wake or a network change.
    co_await clock_.sleep(2s);
    if (!environmentAllowsMirror())
        co_return;
    if (!mirroring_ || !activeDevice_) {
        recover();
        co_return;
    }
    // Copied before the wait, during which the mirror may end or be replaced.
    const QUuid token = mirrorID_;
    const WirelessDevice device = *activeDevice_;
    const bool responsive = co_await tools_->isResponsive(device);
    if (responsive) {
        qCInfo(lcController, "Mirror transport stayed responsive");
        co_return;
    }
    co_await throwIfCancelled();
    if (!wantsMirror_ || mirrorID_ != token)
        co_return; // stopped or replaced meanwhile
    // Also clears mirroring_, without which recover() would return at once.
    stopMirror();
    recoveryDeadline_.reset();
    co_await tools_->reconnect(device);
    co_await throwIfCancelled();
    recover();
}

void MirrorModel::recover()
{
    // perform() would replace a loop in its slow phase, so operation_ is tested here to let that
    // loop continue.
    if (!wantsMirror_ || mirroring_ || operation_)
        return;
    if (preferExternalDisplay_ && !secondaryDisplayAvailable_) {
        setStatus(displayError());
        return;
    }
    if (!environmentAllowsMirror()) {
        setStatus(MirrorStatus::waitingForNetwork);
        return;
    }
    // With a window of 60 s, a recovery begun at 0 s ends its fast phase at 60 s; a restored
    // mirror that dies at once at 40 s leaves 20 s, not 60.
    const Clock::TimePoint deadline =
        recoveryDeadline_.value_or(clock_.now() + recoveryFastRetryDuration_);
    recoveryDeadline_ = deadline;
    perform(MirrorStatus::reconnecting,
            [this, deadline] { return recoveryLoop(deadline); });
}

Task<void> MirrorModel::recoveryLoop(Clock::TimePoint deadline)
{
    // An inherited deadline may have passed already; then even the first attempt waits.
    if (clock_.now() >= deadline)
        co_await slowRecoveryWait();
    for (;;) {
        co_await throwIfCancelled();
        const bool restored = co_await recoveryAttempt();
        if (restored)
            co_return;
        if (clock_.now() >= deadline)
            co_await slowRecoveryWait();
        else
            co_await clock_.sleep(1s);
    }
}

Task<void> MirrorModel::slowRecoveryWait()
{
    // The window is over: the interface stops showing a running operation,
    // although the loop goes on.
    if (busy_) {
        setStatus(MirrorStatus::waitingForPhone);
        setBusy(false);
    }
    co_await clock_.sleep(15s);
}

// False means try again. An exception ends the loop, and perform() reports it unless it is a
// cancel.
Task<bool> MirrorModel::recoveryAttempt()
{
    std::optional<WirelessDevice> device;
    try {
        device = (co_await rememberedDevice()).device;
    } catch (const MirrorError& error) {
        // Nothing to look for, or nothing to look with: retrying cannot help.
        if (error == MirrorError::toolsMissing || error == MirrorError::identityNeeded)
            throw;
    } catch (const Cancelled&) {
        // Rethrown so that the catch-all below does not take a cancel for a failed search.
        throw;
    } catch (...) {
    }
    if (!device)
        co_return false;
    const bool responsive = co_await tools_->isResponsive(*device);
    if (!responsive)
        co_return false;
    const std::optional<QString> address = co_await tools_->address(*device);
    // Last check before launch(): a mirror closed during the waits above must not come back.
    co_await throwIfCancelled();

    const QString name = RememberedPhone::read(*defaults_).model.value_or(device->name);
    launch(WirelessDevice{device->transport, name}, false);
    qCInfo(lcController, "Restored requested mirror automatically");
    // Where the phone is now; an address that is not known keeps the last one.
    RememberedPhone moved;
    moved.transport = device->transport;
    moved.address = address;
    moved.update(*defaults_);
    co_return true;
}

} // namespace lumatra
