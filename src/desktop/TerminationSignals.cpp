#include "TerminationSignals.h"

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace lumatra {

namespace {
sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
} // namespace

void TerminationSignals::block()
{
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(std::function<void(int)> received)
    : received_(std::move(received))
{
    block();
    const sigset_t set = terminationSet();
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        // Unread, the signals would stay pending for ever: let them end the
        // app the usual way instead.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    watch_ = watchFd(fd_, QSocketNotifier::Read, [this] {
        signalfd_siginfo info{};
        while (::read(fd_, &info, sizeof info) == sizeof info)
            received_(static_cast<int>(info.ssi_signo));
    });
}

TerminationSignals::~TerminationSignals()
{
    watch_.reset();
    ::close(fd_);
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace lumatra
