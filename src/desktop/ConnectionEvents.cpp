#include "ConnectionEvents.h"

#include "controller/MirrorModel.h"

#include <QPointer>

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

void ConnectionEvents::start(MirrorModel& model)
{
    if (std::exchange(started_, true))
        return;
    QPointer<MirrorModel> weak = &model;
    sleep_.start({[weak] {
                      if (weak)
                          weak->willSleep();
                  },
                  [weak] {
                      if (weak)
                          weak->didWake();
                  }});
    sleep_.setInhibitorWanted(model.wantsMirror());
    wantsMirror_ = connect(&model, &MirrorModel::changed, this,
                           [this, weak](MirrorModel::Property property) {
                               if (weak && property == MirrorModel::Property::wantsMirror)
                                   sleep_.setInhibitorWanted(weak->wantsMirror());
                           });
    network_.start([weak](bool usable) {
        if (weak)
            weak->networkChanged(usable);
    });
}

void ConnectionEvents::stop()
{
    disconnect(wantsMirror_);
    sleep_.stop();
    sleep_.setInhibitorWanted(false);
    network_.stop();
    started_ = false;
}

} // namespace lumatra
