#pragma once

#include "Clock.h"

namespace lumatra {

// CLOCK_BOOTTIME, with timers on timerfd so a deadline passed during suspend
// fires on wake-up rather than after the time spent asleep. Idle timers cost
// nothing: each is a file descriptor watched by the event loop.
class SystemClock final : public Clock {
public:
    TimePoint now() const override;
    std::unique_ptr<Timer> schedule(TimePoint deadline, std::function<void()> fire) override;
};

} // namespace lumatra
