#pragma once

#include "Clock.h"

#include <cstdint>
#include <map>
#include <optional>

namespace lumatra {

// Virtual time for tests and benchmarks: it stands still until `advance`.
// Flows sleeping on it wake in deadline order, each one running (with the
// events it posts) before time moves on to the next deadline, so a 90-second
// retry window runs in milliseconds and its exact timing can be asserted.
class ManualClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    std::unique_ptr<Timer> schedule(TimePoint deadline, std::function<void()> fire) override;

    // Moves time forward by `duration`, firing every timer that falls due.
    void advance(Duration duration);

    // Number of timers waiting to fire.
    std::size_t pendingTimers() const { return timers_.size(); }
    // When the first of them is due; none when no timer waits.
    std::optional<TimePoint> nextDeadline() const
    {
        return timers_.empty() ? std::nullopt : std::optional(timers_.begin()->first.first);
    }

private:
    class ManualTimer;
    using Key = std::pair<TimePoint, std::uint64_t>;

    TimePoint now_{};
    std::uint64_t nextOrder_ = 0;
    std::map<Key, std::function<void()>> timers_;
};

} // namespace lumatra
