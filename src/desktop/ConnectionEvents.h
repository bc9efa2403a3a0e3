#pragma once

#include "NetworkPathMonitor.h"
#include "SleepWatcher.h"

#include <QDBusConnection>
#include <QMetaObject>
#include <QObject>

#include <functional>

namespace lumatra {

class MirrorModel;

// Turns the system's events into calls on the controller: sleep (logind's
// PrepareForSleep(true)) → willSleep, wake → didWake, and a change of the
// network's usability → networkChanged. While the controller wants a mirror,
// a delay inhibitor makes the system wait for willSleep to stop it.
//
// Main thread only; every call reaches the controller there. It holds the
// controller weakly: once the controller is gone, or after `stop`, nothing
// is called. The system bus and the network socket are seams for tests.
class ConnectionEvents : public QObject {
    Q_OBJECT

public:
    ConnectionEvents();
    ConnectionEvents(QDBusConnection systemBus, std::function<int()> openRouteSocket);
    ~ConnectionEvents() override;

    // Again while started does nothing.
    void start(MirrorModel& model);
    void stop();

private:
    bool started_ = false;
    SleepWatcher sleep_;
    NetworkPathMonitor network_;
    QMetaObject::Connection wantsMirror_;
};

} // namespace lumatra
