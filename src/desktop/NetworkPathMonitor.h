#pragma once

#include "NetlinkDumps.h"
#include "NetworkUsability.h"
#include "async/FdWatch.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <tuple>

struct nlmsghdr;

namespace lumatra {

// Watches the kernel's interfaces and addresses over rtnetlink and reports
// whether the network is usable (see networkUsable): once when it has read
// the current state, then each time that answer changes. Events are read
// through a socket notifier on the main thread; a burst of them (an address
// flush, DHCP renewing several addresses) is judged once it has settled for
// a moment, so it makes at most one report. Nothing runs while nothing
// changes.
class NetworkPathMonitor : public QObject {
    Q_OBJECT

public:
    // A non-blocking NETLINK_ROUTE socket joined to the link and address
    // groups, or -1. Made in the calling thread's network namespace.
    static int openRouteSocket();

    static constexpr std::chrono::milliseconds settleTime{150};

    // `openSocket` makes the socket to read (default: openRouteSocket); the
    // monitor owns and closes it.
    explicit NetworkPathMonitor(std::function<int()> openSocket = openRouteSocket);
    ~NetworkPathMonitor() override;

    // Starts watching; again while started does nothing. False when no
    // socket could be made (nothing is then reported).
    bool start(std::function<void(bool usable)> changed);
    void stop();

private:
    void readMessages();
    void handle(const nlmsghdr& message);
    void send(std::optional<NetlinkDumps::Request> dump);
    void judge();
    void report();

    std::function<int()> openSocket_;
    std::function<void(bool)> changed_;
    int fd_ = -1;
    FdWatch watch_;
    QTimer settle_;
    // Until both dumps are read, the state is incomplete and not judged.
    NetlinkDumps dumps_;
    std::optional<bool> reported_;
    std::map<int, LinkRecord> links_;
    // By interface, family and address bytes.
    std::map<std::tuple<int, int, QByteArray>, AddressRecord> addresses_;
};

} // namespace lumatra
