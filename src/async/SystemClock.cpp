#include "SystemClock.h"

#include "FdWatch.h"

#include <QCoreApplication>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <system_error>

namespace lumatra {

namespace {

Clock::TimePoint bootTime()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return Clock::TimePoint(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

class BootTimer;

// The app's boot-time deadlines in order, on one timerfd. Main thread only.
class Deadlines {
public:
    using Queue = std::multimap<Clock::TimePoint, BootTimer*>;

    // Never destroyed: timers owned by static objects may go after main.
    static Deadlines& shared()
    {
        static auto* deadlines = new Deadlines;
        return *deadlines;
    }

    Queue::iterator add(Clock::TimePoint deadline, BootTimer* timer);
    void remove(Queue::iterator entry)
    {
        queue_.erase(entry);
        arm();
    }

private:
    Deadlines()
    {
        fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "timerfd_create");
    }

    void watch();
    void fireDue();
    // Arms the timerfd for the earliest deadline, or disarms it; false when
    // the kernel refused.
    bool arm();

    int fd_ = -1;
    FdWatch watch_;
    Queue queue_;
    std::optional<Clock::TimePoint> armed_;
    bool firing_ = false;
};

class BootTimer final : public Clock::Timer {
public:
    BootTimer(Clock::TimePoint deadline, std::function<void()> fire) : fire_(std::move(fire))
    {
        entry_ = Deadlines::shared().add(deadline, this);
    }

    ~BootTimer() override
    {
        if (queued_)
            Deadlines::shared().remove(entry_);
    }

    // Taken out of the queue: called once, and the timer may go meanwhile.
    std::function<void()> takeFire()
    {
        queued_ = false;
        return std::exchange(fire_, {});
    }

private:
    std::function<void()> fire_;
    Deadlines::Queue::iterator entry_;
    bool queued_ = true;
};

Deadlines::Queue::iterator Deadlines::add(Clock::TimePoint deadline, BootTimer* timer)
{
    watch();
    // Timers due at the same time fire in the order they were scheduled.
    const auto entry = queue_.emplace(deadline, timer);
    if (!arm()) {
        const int error = errno;
        queue_.erase(entry);
        throw std::system_error(error, std::generic_category(), "timerfd_settime");
    }
    return entry;
}

void Deadlines::watch()
{
    if (watch_ || !QCoreApplication::instance())
        return;
    watch_ = watchFd(fd_, QSocketNotifier::Read, [this] { fireDue(); });
    // The notifier must go with the event loop; a later application gets a new one.
    qAddPostRoutine([] { shared().watch_.reset(); });
}

void Deadlines::fireDue()
{
    std::uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) <= 0)
        return;
    armed_.reset();
    const Clock::TimePoint now = bootTime();
    // A callback may schedule or cancel timers: the timerfd is armed once,
    // after them all. One scheduled for the past fires on the next wake-up.
    firing_ = true;
    while (!queue_.empty() && queue_.begin()->first <= now) {
        BootTimer* timer = queue_.begin()->second;
        queue_.erase(queue_.begin());
        if (auto fire = timer->takeFire())
            fire();
    }
    firing_ = false;
    arm();
}

bool Deadlines::arm()
{
    if (firing_)
        return true;
    const std::optional<Clock::TimePoint> earliest =
        queue_.empty() ? std::nullopt : std::optional(queue_.begin()->first);
    if (earliest == armed_)
        return true;
    itimerspec expiry{};
    if (earliest) {
        // An all-zero value would disarm the timer instead of firing it.
        const auto ns = std::max<std::int64_t>(earliest->time_since_epoch().count(), 1);
        expiry.it_value.tv_sec = ns / 1'000'000'000;
        expiry.it_value.tv_nsec = ns % 1'000'000'000;
    }
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &expiry, nullptr) != 0)
        return false;
    armed_ = earliest;
    return true;
}

} // namespace

Clock::TimePoint SystemClock::now() const
{
    return bootTime();
}

std::unique_ptr<Clock::Timer> SystemClock::schedule(TimePoint deadline, std::function<void()> fire)
{
    return std::make_unique<BootTimer>(deadline, std::move(fire));
}

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace lumatra
