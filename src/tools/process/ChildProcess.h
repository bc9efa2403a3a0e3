#pragma once

#include "Environment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

namespace lumatra {

// How a child ended: its exit status, or the signal that ended it.
struct ProcessExit {
    enum Kind { exited, signalled };
    Kind kind = exited;
    int code = 0; // the exit status or the signal number

    // The termination status as a shell shows it: the exit status, or 128 + N
    // for signal N, so an end by SIGINT is never taken for exit status 2.
    int status() const { return kind == signalled ? 128 + code : code; }
    friend bool operator==(const ProcessExit&, const ProcessExit&) = default;
};

// The child could not be started. `stage` tells which step failed; the errno
// is the platform's own.
class LaunchError : public std::system_error {
public:
    enum Stage { inputPipe, outputPipe, spawn };
    LaunchError(Stage stage, int error, const char* what)
        : std::system_error(error, std::generic_category(), what), stage(stage)
    {
    }
    Stage stage;
};

// One child process with an exact environment, owned by exactly one object.
// Spawned with vfork (no copy of the app's memory), watched through a pidfd
// on the main thread's event loop: no thread, no SIGCHLD handler.
//
// The child starts clean: signals at their defaults with an empty mask (what
// the app ignores or blocks is not passed on), no descriptor but its three
// streams (none of a library's leaks into a long-lived adb server), and a
// process group of its own, so Ctrl-C in a terminal reaches only the app.
// Writing to a child that no longer reads fails quietly (EPIPE) instead of
// raising SIGPIPE in the app.
//
// Destroying a running child's owner asks it to end; a child that ignores the
// request is killed after the grace period. At application exit every child
// still alive is asked to end, given up to the grace period, then killed and
// reaped. If the app dies without exiting (a crash, SIGKILL) the kernel kills
// its children, so none outlives it. Main thread only, in every build: the
// kernel ties that signal to the spawning thread, so a child started from
// another thread would die with that thread; doing so ends the app with a
// message.
//
// Needs Linux 5.3 (pidfd_open); closing the inherited descriptors uses
// close_range (5.9) and falls back to closing them one by one.
class ChildProcess {
public:
    enum class Input { null, pipe };
    enum class Output { null, merged, errorOnly };

    struct Launch {
        QString program;
        QStringList arguments; // argument 0 (the program) is added
        Environment environment;
        Input input = Input::null;
        Output output = Output::null;
    };

    static constexpr std::chrono::seconds terminationGrace{2};

    // Starts the child at once. Throws LaunchError when it cannot be started.
    // The grace period runs on the system clock whatever clock the caller
    // uses: it is about a real process taking real time to end.
    explicit ChildProcess(const Launch& launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const;
    // Asks the kernel, so a child that just ended counts as ended even before
    // the event loop has reported it.
    bool isRunning() const;
    // How it ended, once the event loop has reported it.
    std::optional<ProcessExit> exit() const;

    // Chunks of output as they arrive (merged or error stream, per Launch).
    // The handler may destroy this object; it is then not called again.
    void setOutputHandler(std::function<void(const QByteArray&)> handler);
    // Called once when the child has ended, after every byte it wrote was
    // given to the output handler.
    void setExitHandler(std::function<void(ProcessExit)> handler);

    // Queues bytes for the child's input; errors (the child stopped reading)
    // are ignored. `closeInput` closes it once everything queued is written.
    void writeInput(const QByteArray& bytes);
    void closeInput();

    // Sends SIGTERM once; a child still running after the grace is sent SIGKILL.
    // Never fails: when no grace timer can be armed (no descriptor left), the
    // child is sent SIGKILL at once.
    void terminate();

    // Asks every child still alive to end, waits up to the grace period for
    // them, then kills and reaps the rest. Runs when the application ends.
    static void reapAll();

    class Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace lumatra
