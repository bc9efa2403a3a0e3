#include "FdWatch.h"

namespace lumatra {

void detail::FdWatchRelease::operator()(QSocketNotifier* notifier) const
{
    notifier->setEnabled(false);
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
    notifier->deleteLater();
}

FdWatch watchFd(int fd, QSocketNotifier::Type type, std::function<void()> ready)
{
    FdWatch watch(new QSocketNotifier(fd, type));
    QObject::connect(watch.get(), &QSocketNotifier::activated, watch.get(),
                     [ready = std::move(ready)] { ready(); });
    return watch;
}

} // namespace lumatra
