#include "TcpReach.h"

#include "async/FdWatch.h"
#include "async/Suspension.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumatra {

namespace {

struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

std::optional<Endpoint> endpoint(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.toLatin1().constData(), text.mid(colon + 1).toLatin1().constData(),
                      &hints, &found) != 0)
        return std::nullopt;
    Endpoint result;
    result.length = found->ai_addrlen;
    std::memcpy(&result.address, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    return result;
}

// One connection attempt while it is awaited; closing it abandons the attempt.
struct Attempt {
    int fd = -1;
    FdWatch watch;
    std::unique_ptr<Clock::Timer> timer;

    Attempt() = default;
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    ~Attempt()
    {
        watch.reset();
        timer.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Task<bool> acceptsTcp(QString address, std::chrono::milliseconds timeout, Clock& clock)
{
    const auto target = endpoint(address);
    if (!target)
        co_return false;
    co_return co_await suspendUntil<bool>([&](Settle<bool> settle) {
        auto attempt = std::make_unique<Attempt>();
        attempt->fd = ::socket(target->address.ss_family,
                               SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (attempt->fd < 0) {
            settle.succeed(false);
            return attempt;
        }
        if (::connect(attempt->fd, reinterpret_cast<const sockaddr*>(&target->address),
                      target->length) == 0) {
            settle.succeed(true);
            return attempt;
        }
        if (errno != EINPROGRESS) {
            settle.succeed(false);
            return attempt;
        }
        const int fd = attempt->fd;
        attempt->watch = watchFd(fd, QSocketNotifier::Write, [fd, settle] {
            int error = 0;
            socklen_t length = sizeof error;
            settle.succeed(::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                           error == 0);
        });
        attempt->timer = clock.schedule(clock.now() + timeout, [settle] { settle.succeed(false); });
        return attempt;
    });
}

} // namespace lumatra
