#include "MirrorModel.h"

#include "ControllerLog.h"
#include "async/Cancelled.h"

namespace lumatra {

void MirrorModel::perform(const MirrorStatus& status, std::function<Task<void>()> action)
{
    if (busy_ || mirroring_)
        return;
    // Takes over from a recovery in its slow phase, which runs with busy false.
    operation_.retire();
    setBusy(true);
    setStatus(status);
    const QUuid token = QUuid::createUuid();
    requestID_ = token;

    // The frame keeps the action (and what it captured) alive while it runs.
    auto flow = [](std::function<Task<void>()> action) -> Task<void> { co_await action(); };
    operation_ = Operation<void>::start(flow(std::move(action)),
                                        [this, token](const Outcome<void>& outcome) {
        if (requestID_ != token)
            return;
        try {
            outcome.get();
        } catch (const Cancelled&) {
        } catch (const MirrorError& error) {
            finishWithError(error);
        } catch (...) {
            finishWithError(MirrorError::adbUnavailable);
        }
        if (requestID_ == token) {
            setBusy(false);
            operation_.reset();
        }
    });
}

void MirrorModel::cancelOperation()
{
    // The running operation becomes stale: it reports nothing and leaves the
    // slot alone when it ends.
    requestID_ = QUuid::createUuid();
    operation_.retire();
    setBusy(false);
}

void MirrorModel::finishWithError(MirrorError error)
{
    if (error == MirrorError::secondaryDisplayUnavailable && wantsMirror_) {
        // The mirror stays wanted and comes back with the display.
        suspendMirror(error);
        return;
    }
    setWantsMirror(false);
    recoveryDeadline_.reset();
    healthCheck_.cancel();
    setStatus(error);
    qCInfo(lcController, "Connection status: %s", error.key());
}

Task<void> MirrorModel::retryFirstMirror()
{
    bool sawOtherPhone = false;
    const auto device = co_await waitForRemembered(5, sawOtherPhone);
    if (!device)
        throw MirrorError(MirrorError::mirrorFailed);
    // Not after pairing any more: a first mirror is retried once at most.
    co_await open(*device, std::nullopt, true, false);
}

} // namespace lumatra
