#pragma once

#include "tools/process/ChildProcess.h"
#include "tools/process/Environment.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

namespace lumatra::testing {

// A private dbus-daemon for one test, in its own folder, with a policy that
// lets anyone own any name (so a stand-in may own org.freedesktop.login1 or
// a portal's name) and send anything. It plays the session or the system
// bus, as the test chooses; nothing is exported to this process.
//
// Stand-in services run as children with the bus as their session or system
// bus; they, the connections made through `connection` and then the daemon
// are ended when the bus goes. Setup steps throw std::runtime_error saying
// what failed. Main thread only; it runs the event loop while it waits.
class PrivateBus {
public:
    enum class Kind { session, system };

    // Why no bus can be started here (one line), or none.
    static std::optional<QString> unavailableReason();

    // Listens on `socket` (default: bus.sock in its own folder), e.g. an X
    // server's `sessionBusSocket()`, where its clients look for a session bus.
    explicit PrivateBus(Kind kind = Kind::session, const QString& socket = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return address_; }
    // DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS set to the bus.
    Environment environment() const;
    // A connection of this process to the bus, one per `name`.
    QDBusConnection connection(const QString& name = QStringLiteral("test"));

    // Starts a service (`program` with `arguments`, the bus in its
    // environment, plus `extra`) and waits until it owns `busName`. Returns
    // a handle. The service's merged output is kept for failure messages.
    int startService(const QString& busName, const QString& program, const QStringList& arguments,
                     const Environment& extra = {});
    QByteArray serviceOutput(int handle) const;
    // Ends the service (SIGTERM) and waits until it and its name have gone.
    void stopService(int handle);

    bool hasOwner(const QString& busName);

private:
    struct Service {
        std::unique_ptr<ChildProcess> child;
        std::shared_ptr<QByteArray> output;
        QString busName;
    };

    Kind kind_;
    QTemporaryDir folder_;
    std::unique_ptr<ChildProcess> daemon_;
    QString address_;
    QString id_;
    QStringList connections_;
    std::map<int, Service> services_;
    int nextHandle_ = 1;
};

} // namespace lumatra::testing
