#include "NetlinkDumps.h"

#include <cerrno>

namespace lumatra {

NetlinkDumps::Request NetlinkDumps::request(Kind kind)
{
    running_ = Request{kind, ++sequence_};
    return *running_;
}

std::optional<NetlinkDumps::Request> NetlinkDumps::start()
{
    complete_ = false;
    resyncAfterRunning_ = false;
    return request(Kind::links);
}

std::optional<NetlinkDumps::Request> NetlinkDumps::overrun()
{
    complete_ = false;
    if (running_) {
        resyncAfterRunning_ = true;
        return std::nullopt;
    }
    return request(Kind::links);
}

std::optional<NetlinkDumps::Request> NetlinkDumps::ended(unsigned sequence, int error)
{
    if (!running_ || running_->sequence != sequence)
        return std::nullopt;
    const Kind kind = running_->kind;
    running_.reset();
    if (resyncAfterRunning_) {
        resyncAfterRunning_ = false;
        return request(Kind::links);
    }
    // Refused while a dump we do not know of ran: asking again drives it on.
    if (error == -EBUSY)
        return request(kind);
    if (kind == Kind::links)
        return request(Kind::addresses);
    complete_ = true;
    return std::nullopt;
}

} // namespace lumatra
