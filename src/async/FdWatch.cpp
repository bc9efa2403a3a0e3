#include "FdWatch.h"

#include "MainThread.h"

namespace lumatra {

void detail::FdWatchRelease::operator()(WatchNotifier* notifier) const
{
    notifier->setEnabled(false);
    if (notifier->callbacks > 0)
        notifier->released = true;
    else
        delete notifier;
}

FdWatch watchFd(int fd, QSocketNotifier::Type type, std::function<void()> ready)
{
    FdWatch watch(new detail::WatchNotifier(fd, type));
    auto* notifier = watch.get();
    // Deleting the notifier from its own signal is safe once nothing here
    // touches it or the captures again: Qt keeps the slot alive for the call
    // and checks for a deleted sender.
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, ready = std::move(ready)] {
                         ++notifier->callbacks;
                         {
                             const MainThread::CallbackScope scope;
                             ready();
                         }
                         if (--notifier->callbacks == 0 && notifier->released)
                             delete notifier;
                     });
    return watch;
}

} // namespace lumatra
