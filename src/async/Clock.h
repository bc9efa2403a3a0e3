#pragma once

#include "Suspension.h"

#include <chrono>
#include <functional>
#include <memory>

namespace lumatra {

// Time for every deadline, sleep and duration of the app. Production time is
// CLOCK_BOOTTIME, which keeps counting while the computer sleeps; tests use a
// ManualClock whose time moves only when the test says so. Main thread only.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<Clock, Duration>;

    // A scheduled call; destroying it before it fires cancels it.
    class Timer {
    public:
        virtual ~Timer() = default;
    };

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;

    // Calls `fire` once on the main thread when `deadline` has come, unless the
    // returned timer is destroyed first. A deadline in the past fires soon.
    [[nodiscard]] virtual std::unique_ptr<Timer> schedule(TimePoint deadline,
                                                          std::function<void()> fire) = 0;

    // Suspends the flow until `deadline`; a stop request ends it at once with Cancelled.
    auto sleepUntil(TimePoint deadline)
    {
        return suspendUntil<void>([this, deadline](Settle<void> settle) {
            return schedule(deadline, [settle] { settle.succeed(); });
        });
    }
    auto sleep(Duration duration) { return sleepUntil(now() + duration); }

    // The boot-time clock shared by the whole app.
    static Clock& system();
};

} // namespace lumatra
