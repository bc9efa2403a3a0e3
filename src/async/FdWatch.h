#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace lumatra {

namespace detail {
// Knows while its callback runs, so a release from there waits for its end.
class WatchNotifier final : public QSocketNotifier {
public:
    using QSocketNotifier::QSocketNotifier;
    int callbacks = 0; // running now (more than one only in a nested event loop)
    bool released = false;
};

struct FdWatchRelease {
    void operator()(WatchNotifier* notifier) const;
};
} // namespace detail

// Watches a file descriptor on the main thread's event loop. Releasing the
// watch stops it at once. A callback may release its own watch (or the
// object holding it): the notifier then goes when the callback has returned,
// otherwise at once. Close the descriptor only after releasing its watch.
//
// The callback runs in a MainThread::CallbackScope: the flows it wakes go on
// right after it, in the same turn of the loop.
using FdWatch = std::unique_ptr<detail::WatchNotifier, detail::FdWatchRelease>;

FdWatch watchFd(int fd, QSocketNotifier::Type type, std::function<void()> ready);

} // namespace lumatra
