#include "SystemClock.h"

#include "FdWatch.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace lumatra {

namespace {

class BootTimer final : public Clock::Timer {
public:
    BootTimer(Clock::TimePoint deadline, std::function<void()> fire) : fire_(std::move(fire))
    {
        fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "timerfd_create");
        // An all-zero value would disarm the timer instead of firing it.
        const auto ns = std::max<std::int64_t>(deadline.time_since_epoch().count(), 1);
        itimerspec expiry{};
        expiry.it_value.tv_sec = ns / 1'000'000'000;
        expiry.it_value.tv_nsec = ns % 1'000'000'000;
        if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &expiry, nullptr) != 0) {
            const int error = errno;
            ::close(fd_);
            throw std::system_error(error, std::generic_category(), "timerfd_settime");
        }
        watch_ = watchFd(fd_, QSocketNotifier::Read, [this] {
            std::uint64_t expirations = 0;
            if (::read(fd_, &expirations, sizeof expirations) <= 0)
                return;
            watch_->setEnabled(false);
            if (auto fire = std::exchange(fire_, {}))
                fire();
        });
    }

    ~BootTimer() override
    {
        watch_.reset();
        ::close(fd_);
    }

private:
    int fd_ = -1;
    std::function<void()> fire_;
    FdWatch watch_;
};

} // namespace

Clock::TimePoint SystemClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return TimePoint(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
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
