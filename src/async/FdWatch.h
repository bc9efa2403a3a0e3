#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace lumatra {

namespace detail {
struct FdWatchRelease {
    void operator()(QSocketNotifier* notifier) const;
};
} // namespace detail

// Watches a file descriptor on the main thread's event loop. Releasing the
// watch stops it at once; the notifier itself is deleted later, so a callback
// may release its own watch (or the object holding it). Close the descriptor
// only after releasing its watch.
using FdWatch = std::unique_ptr<QSocketNotifier, detail::FdWatchRelease>;

FdWatch watchFd(int fd, QSocketNotifier::Type type, std::function<void()> ready);

} // namespace lumatra
