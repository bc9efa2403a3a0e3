#pragma once

#include "ControllerState.h"
#include "async/Operation.h"
#include "async/Task.h"
#include "tools/adb/MirrorError.h"

#include <QUuid>

#include <functional>

namespace lumatra {

// The controller's single connection operation (reopening, pairing, manual
// connection, recovery): at most one runs, and none while a mirror runs.
// While it runs the state is busy. Its failures go to `failed` (any error
// that is not a MirrorError as MirrorError::adbUnavailable); a cancelled or
// superseded operation reports nothing.
//
// Main thread only. Stale outcomes are told apart by a fresh token per
// operation and per cancellation.
class ConnectionOperation {
public:
    ConnectionOperation(ControllerState& state, std::function<void(MirrorError)> failed);
    ~ConnectionOperation();
    ConnectionOperation(const ConnectionOperation&) = delete;
    ConnectionOperation& operator=(const ConnectionOperation&) = delete;

    // Starts `action` with `status`, unless busy or mirroring. Takes over
    // from a recovery in its slow phase, which runs while not busy.
    void perform(const MirrorStatus& status, std::function<Task<void>()> action);
    // The running operation becomes stale and ends at its next suspension.
    void cancel();
    // Ends the connection work with `error` as a failed operation does
    // (a mirror that could not run): `failed` hears it.
    void fail(MirrorError error) { failed_(error); }
    // An operation runs, busy or in a recovery's slow phase.
    bool running() const { return static_cast<bool>(operation_); }

private:
    ControllerState& state_;
    std::function<void(MirrorError)> failed_;
    Operation<void> operation_;
    QUuid requestID_;
};

} // namespace lumatra
