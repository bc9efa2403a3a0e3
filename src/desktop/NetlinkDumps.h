#pragma once

#include <optional>

namespace lumatra {

// Which rtnetlink dump a monitor asks for next: the links, then the
// addresses, and the whole state again after events were lost. The kernel
// runs one dump per socket at a time and refuses a request while one runs
// (EBUSY), and a dump overrun by events (ENOBUFS) goes on to its end: so a
// re-sync starts only once the running dump has ended, and a refused request
// is made again.
class NetlinkDumps {
public:
    enum class Kind { links, addresses };
    struct Request {
        Kind kind;
        unsigned sequence;
        friend bool operator==(const Request&, const Request&) = default;
    };

    // Each returns the dump to request now, if any.
    std::optional<Request> start();
    // Events were lost (ENOBUFS): the state must be read again.
    std::optional<Request> overrun();
    // NLMSG_DONE (error 0) or NLMSG_ERROR (a negative errno) with `sequence`.
    std::optional<Request> ended(unsigned sequence, int error);

    // Both dumps were read since the last loss: the state is whole.
    bool complete() const { return complete_; }

private:
    Request request(Kind kind);

    unsigned sequence_ = 0;
    std::optional<Request> running_;
    bool resyncAfterRunning_ = false;
    bool complete_ = false;
};

} // namespace lumatra
