#include "ConnectionEvents.h"

namespace lumatra {

ConnectionEvents::ConnectionEvents()
    : ConnectionEvents(QDBusConnection::systemBus(), &NetworkPathMonitor::openRouteSocket)
{
}

ConnectionEvents::ConnectionEvents(QDBusConnection systemBus,
                                   std::function<int()> openRouteSocket)
    : sleep_(std::move(systemBus))
    , network_(std::move(openRouteSocket))
{
}

ConnectionEvents::~ConnectionEvents()
{
    stop();
}

bool ConnectionEvents::start(Reactions reactions)
{
    if (std::exchange(started_, true))
        return false;
    sleep_.start({std::move(reactions.willSleep), std::move(reactions.didWake)});
    network_.start(std::move(reactions.networkChanged));
    return true;
}

void ConnectionEvents::stop()
{
    sleep_.stop();
    sleep_.setInhibitorWanted(false);
    network_.stop();
    started_ = false;
}

void ConnectionEvents::setMirrorWanted(bool wanted)
{
    if (started_)
        sleep_.setInhibitorWanted(wanted);
}

} // namespace lumatra
