#include "Recovery.h"

#include "ControllerLog.h"
#include "async/Cancelled.h"
#include "tools/adb/PhoneName.h"

#include <utility>

namespace lumatra {

using namespace std::chrono_literals;

namespace {

const MirrorStatus displayError = MirrorError(MirrorError::secondaryDisplayUnavailable);

} // namespace

Recovery::Recovery(Setup setup)
    : tools_(setup.tools)
    , clock_(setup.clock)
    , state_(setup.state)
    , preferences_(setup.preferences)
    , store_(setup.store)
    , session_(setup.session)
    , operation_(setup.operation)
    , search_(setup.search)
    , fastRetryDuration_(setup.fastRetryDuration)
{
}

Recovery::~Recovery()
{
    // The check captures this object: it goes first, a retired one too.
    std::exchange(healthCheck_, {}).reset();
}

void Recovery::willSleep()
{
    sleeping_ = true;
    if (state_.wantsMirror()) {
        suspend(MirrorStatus::waitingForWake);
        qCInfo(lcController, "Computer will sleep with mirroring requested");
    } else {
        qCInfo(lcController, "Computer will sleep without mirroring requested");
    }
}

void Recovery::didWake()
{
    sleeping_ = false;
    // What the browser found before the sleep may be long gone.
    tools_.resetDiscovery();
    qCInfo(lcController, "Computer woke; checking the requested session");
    displayChanged();
    checkAfterEnvironmentChange();
}

void Recovery::networkChanged(bool available)
{
    const bool wasAvailable = std::exchange(networkAvailable_, available);
    if (available) {
        qCInfo(lcController, "Network path usable; checking the requested session");
        checkAfterEnvironmentChange();
        return;
    }
    if (wasAvailable) {
        qCInfo(lcController, "Network path lost");
        tools_.resetDiscovery();
    }
    // A running mirror is left alone: if its link really died, its exit
    // starts the recovery.
    if (!state_.wantsMirror() || state_.mirroring())
        return;
    operation_.cancel();
    state_.recoveryDeadline.reset();
    state_.setStatus(MirrorStatus::waitingForNetwork);
}

void Recovery::displayChanged()
{
    displayChanged(session_.externalDisplayAttached(), session_.mirrorDisplayStillAvailable());
}

void Recovery::displayChanged(bool available, bool mirrorDisplayAvailable)
{
    state_.setSecondaryDisplayAvailable(available);
    const bool preferred = preferences_.preferExternalDisplay();
    if (state_.wantsMirror() && preferred &&
        (!available || (state_.mirroring() && !mirrorDisplayAvailable)))
        suspend(displayError);
    if (state_.status() != displayError)
        return;
    if (!available && preferred)
        return;
    if (state_.wantsMirror())
        recover();
    else
        state_.setStatus(state_.idleStatus());
}

void Recovery::suspend(const MirrorStatus& status)
{
    healthCheck_.cancel();
    operation_.cancel();
    state_.recoveryDeadline.reset();
    session_.stop();
    state_.setStatus(status);
    qCInfo(lcController, "Mirroring suspended with resume requested: %s",
           qUtf8Printable(status.key()));
}

bool Recovery::environmentAllowsMirror() const
{
    return state_.wantsMirror() && !sleeping_ && networkAvailable_;
}

void Recovery::checkAfterEnvironmentChange()
{
    if (!environmentAllowsMirror())
        return;
    healthCheck_.retire();
    healthCheck_ = Operation<void>::start(checkHealth());
}

Task<void> Recovery::checkHealth()
{
    // Links and addresses settle for a moment after a wake or a network change.
    co_await clock_.sleep(2s);
    if (!environmentAllowsMirror())
        co_return;
    if (!state_.mirroring() || !session_.activeDevice()) {
        recover();
        co_return;
    }
    const QUuid token = session_.token();
    const WirelessDevice device = *session_.activeDevice();
    const bool responsive = co_await tools_.isResponsive(device);
    if (responsive) {
        qCInfo(lcController, "Mirror transport stayed responsive");
        co_return;
    }
    co_await throwIfCancelled();
    if (!state_.wantsMirror() || session_.token() != token)
        co_return; // stopped or replaced meanwhile
    session_.stop();
    state_.recoveryDeadline.reset();
    co_await tools_.reconnect(device);
    co_await throwIfCancelled();
    recover();
}

void Recovery::recover(Start start)
{
    if (!state_.wantsMirror() || state_.mirroring() || operation_.running())
        return;
    if (preferences_.preferExternalDisplay() && !state_.secondaryDisplayAvailable()) {
        state_.setStatus(displayError);
        return;
    }
    if (!environmentAllowsMirror()) {
        state_.setStatus(MirrorStatus::waitingForNetwork);
        return;
    }
    const Clock::TimePoint deadline =
        state_.recoveryDeadline.value_or(clock_.now() + fastRetryDuration_);
    state_.recoveryDeadline = deadline;
    operation_.perform(MirrorStatus::reconnecting,
                       [this, deadline, start] { return loop(deadline, start); });
}

Task<void> Recovery::loop(Clock::TimePoint deadline, Start start)
{
    if (clock_.now() >= deadline)
        co_await slowWait();
    else if (start == Start::afterFailedAttempt)
        co_await clock_.sleep(1s);
    for (;;) {
        co_await throwIfCancelled();
        const bool restored = co_await attempt();
        if (restored)
            co_return;
        if (clock_.now() >= deadline)
            co_await slowWait();
        else
            co_await clock_.sleep(1s);
    }
}

Task<void> Recovery::slowWait()
{
    // The window is over: the interface stops showing a running operation,
    // although the loop goes on.
    if (state_.busy()) {
        state_.setStatus(MirrorStatus::waitingForPhone);
        state_.setBusy(false);
    }
    co_await clock_.sleep(15s);
}

Task<bool> Recovery::attempt()
{
    std::optional<WirelessDevice> device;
    try {
        device = (co_await search_.rememberedDevice()).device;
    } catch (const MirrorError& error) {
        // Nothing to look for, or nothing to look with: retrying cannot help.
        if (error == MirrorError::toolsMissing || error == MirrorError::identityNeeded)
            throw;
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
    }
    if (!device)
        co_return false;
    const bool responsive = co_await tools_.isResponsive(*device);
    if (!responsive)
        co_return false;
    const std::optional<QString> address = co_await tools_.address(*device);
    co_await throwIfCancelled();

    const QString name = PhoneName::firstShown(
        {store_.phone().model.value_or(QString()), device->name, device->transport});
    session_.launch(WirelessDevice{device->transport, name}, false);
    qCInfo(lcController, "Restored requested mirror automatically");
    // Where the phone is now; an address that is not known keeps the last one.
    RememberedPhone moved;
    moved.transport = device->transport;
    moved.address = address;
    store_.update(moved);
    co_return true;
}

} // namespace lumatra
