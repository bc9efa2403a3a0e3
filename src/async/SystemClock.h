#pragma once

#include "Clock.h"

namespace lumatra {

// CLOCK_BOOTTIME, with every timer of the app on one timerfd armed for the
// earliest deadline, so a deadline passed during suspend fires on wake-up
// rather than after the time spent asleep. A timer costs no descriptor and no
// change to what the event loop watches; with none pending the timerfd is
// disarmed and nothing wakes the app.
class SystemClock final : public Clock {
public:
    TimePoint now() const override;
    std::unique_ptr<Timer> schedule(TimePoint deadline, std::function<void()> fire) override;
};

} // namespace lumatra
