#pragma once

#include "ChildProcess.h"
#include "CommandResult.h"
#include "Environment.h"
#include "async/Clock.h"
#include "async/Task.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace lumatra {

// Runs one short-lived command to completion with a hard time-out.
//
// The child gets exactly `environment`, its standard output and error on one
// pipe, and `input` (written unchanged, then closed) or the null device. The
// result is its status and everything it printed; a non-zero status is a
// result, not a failure.
//
// Fails with: CommandFailure::inputPipe (nothing started), CommandFailure::
// timedOut, Cancelled (the calling flow was cancelled), or LaunchError as the
// platform gave it. A time-out or a cancellation sends SIGTERM once (SIGKILL
// follows after the grace if the child ignores it); whichever of the two came
// first decides the outcome, even when the child had already exited. A flow
// cancelled before the call never launches the child.
//
// Nothing blocks: the event loop waits for the output, the exit and the timer.
class CommandExecution {
public:
    static Task<CommandResult> run(QString executable, QStringList arguments,
                                   Environment environment, std::optional<QString> input,
                                   std::chrono::milliseconds timeout,
                                   Clock& clock = Clock::system());
};

} // namespace lumatra
