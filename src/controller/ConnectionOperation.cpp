/*
 * Runs one connection flow at a time and ties its end to the busy flag and the failure callback.
 * Starting or cancelling draws a new token and retires the previous flow, which may still unwind
 * from the event loop. Its finish handler then sees a token mismatch and returns, leaving the
 * successor's state alone.
 */
#include "ConnectionOperation.h"

#include "async/Cancelled.h"

#include <utility>

namespace lumatra {

ConnectionOperation::ConnectionOperation(ControllerState& state,
                                         std::function<void(MirrorError)> failed)
    : state_(state)
    , failed_(std::move(failed))
    , requestID_(QUuid::createUuid())
{
}

ConnectionOperation::~ConnectionOperation()
{
    // The flow captures its owners: it goes first, a retired one too.
    std::exchange(operation_, {}).reset();
}

void ConnectionOperation::perform(const MirrorStatus& status, std::function<Task<void>()> action)
{
    if (state_.busy() || state_.mirroring())
        return;
    operation_.retire();
    state_.setBusy(true);
    state_.setStatus(status);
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
            failed_(error);
        } catch (...) {
            failed_(MirrorError::adbUnavailable);
        }
        // If failed_ called cancel, and perhaps perform after it, busy and operation_ now belong
        // to the newer request.
        if (requestID_ == token) {
            state_.setBusy(false);
            operation_.reset();
        }
    });
}

void ConnectionOperation::cancel()
{
    // The retired flow can still finish later, and its handler must find a stale token by then.
    requestID_ = QUuid::createUuid();
    operation_.retire();
    state_.setBusy(false);
}

} // namespace lumatra
