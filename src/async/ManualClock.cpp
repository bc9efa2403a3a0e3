#include "ManualClock.h"

#include "MainThread.h"

#include <QCoreApplication>

namespace lumatra {

class ManualClock::ManualTimer final : public Clock::Timer {
public:
    ManualTimer(ManualClock& clock, Key key) : clock_(clock), key_(key) {}
    ~ManualTimer() override { clock_.timers_.erase(key_); }

private:
    ManualClock& clock_;
    Key key_;
};

std::unique_ptr<Clock::Timer> ManualClock::schedule(TimePoint deadline, std::function<void()> fire)
{
    const Key key{std::max(deadline, now_), nextOrder_++};
    timers_.emplace(key, std::move(fire));
    return std::make_unique<ManualTimer>(*this, key);
}

namespace {

// Runs posted work until none is left: a flow that resumes may post more (the
// start of an operation it begins, a flow it wakes), which belongs to the
// same instant. Bounded, in case some flow keeps posting without sleeping.
void runPostedWork()
{
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::sendPostedEvents();
        if (MainThread::pending() == 0)
            return;
    }
}

} // namespace

void ManualClock::advance(Duration duration)
{
    const TimePoint target = now_ + duration;
    runPostedWork();
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        auto due = timers_.begin();
        now_ = due->first.first;
        auto fire = std::move(due->second);
        timers_.erase(due);
        fire();
        // Let the woken flow run (and schedule its next sleep) before time moves on.
        runPostedWork();
    }
    now_ = target;
}

} // namespace lumatra
