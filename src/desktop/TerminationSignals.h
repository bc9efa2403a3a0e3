#pragma once

#include "async/FdWatch.h"

#include <functional>

namespace lumatra {

// Turns SIGTERM and SIGINT into a call on the main thread's event loop, so
// the app can shut down in order (stop the mirror and the private server)
// instead of dying with children left behind.
//
// The two signals are read from a signalfd, so they must be blocked in every
// thread: call `block` first thing in main, before any thread starts, and
// construct the object once the application object exists.
class TerminationSignals {
public:
    static void block();

    explicit TerminationSignals(std::function<void(int signal)> received);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    int fd_ = -1;
    FdWatch watch_;
    std::function<void(int)> received_;
};

} // namespace lumatra
