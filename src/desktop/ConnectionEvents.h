#pragma once

#include "NetworkPathMonitor.h"
#include "SleepWatcher.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace lumatra {

// Turns the system's events into reactions: sleep (logind's
// PrepareForSleep(true)) → willSleep, wake → didWake, and a change of the
// network's usability → networkChanged. While a mirror is wanted, a delay
// inhibitor makes the system wait for the willSleep reaction to stop it.
//
// Main thread only; every reaction runs there. Nothing is called after
// `stop`. The system bus and the network socket are seams for tests.
class ConnectionEvents : public QObject {
    Q_OBJECT

public:
    struct Reactions {
        std::function<void()> willSleep;
        std::function<void()> didWake;
        std::function<void(bool usable)> networkChanged;
    };

    ConnectionEvents();
    ConnectionEvents(QDBusConnection systemBus, std::function<int()> openRouteSocket);
    ~ConnectionEvents() override;

    // False, doing nothing, when already started.
    bool start(Reactions reactions);
    void stop();
    // Whether a mirror is wanted, and so the inhibitor; ignored while stopped.
    void setMirrorWanted(bool wanted);

private:
    bool started_ = false;
    SleepWatcher sleep_;
    NetworkPathMonitor network_;
};

} // namespace lumatra
