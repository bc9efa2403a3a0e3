#pragma once

#include "tools/process/ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace lumatra::testing {

// A small local network with real avahi-daemons, for discovery tests and
// benchmarks. Needs root.
//
// A "desk" network namespace, where the code under test looks, is joined to
// one namespace per phone by veth pairs, each a numbered link (link N: desk
// 10.77.N.1, phone 10.77.N.2; or fd77:N::1 and fd77:N::2 on an IPv6-only
// link). A phone has the number of its first link; more links can join it
// to the desk, as a phone on both the wired and the wireless network. Each
// namespace has a private system bus (a dbus-daemon with Debian's system
// policy and Avahi's) and its own avahi-daemon on that bus, with /run
// replaced by a folder of the lab so daemons do not meet each other's pid
// files. The code under test reaches the desk daemon through `deskBus()`: a
// bus socket is a file, so no namespace switch is needed to use it, and the
// desk daemon does all the networking inside the desk namespace.
//
// Names carry the test's pid and a counter, so labs of parallel test
// processes never clash; what a process that died left behind (daemons,
// namespaces, folder) is removed by the next lab. Everything the lab started (daemons, buses,
// publishers, commands in the desk) is tagged through its environment and
// ended when the lab goes, then the namespaces and the folder are removed.
// Setup steps throw std::runtime_error saying what failed. Main thread only;
// it runs the event loop while it waits.
class AvahiLab {
public:
    // ipv4 links also have IPv6 link-local addresses; linkLocalOnly ones
    // have nothing else, so Avahi finds no address there that adb could use.
    enum class Link { ipv4, ipv6Only, linkLocalOnly };

    // Why no lab can be built here (one line), or none.
    static std::optional<QString> unavailableReason();

    // The desk namespace and its bus; its daemon waits for `startDesk`.
    AvahiLab();
    ~AvahiLab();
    AvahiLab(const AvahiLab&) = delete;
    AvahiLab& operator=(const AvahiLab&) = delete;

    // A new phone namespace linked to the desk, with its bus and a running
    // daemon. Returns the phone's number (1, 2, ...), its link's number. Add
    // phones and links before the desk daemon starts, or it sees their links
    // only as they come up.
    int addPhone(Link link = Link::ipv4);
    // Another link between the desk and `phone`; returns its number.
    int addLink(int phone, Link link = Link::ipv4);
    // Deletes the link (both its ends), as a phone leaving that network.
    void removeLink(int link);
    // The phone's own address on link `link` (a phone's number names its
    // first); a linkLocalOnly link has none.
    QString phoneHost(int link) const;

    // Starts the desk's avahi-daemon and waits until it serves; stops it
    // (SIGTERM) and waits until it has gone.
    void startDesk();
    void stopDesk();
    std::optional<pid_t> deskDaemon() const;
    // The D-Bus address of the desk's system bus.
    QString deskBus() const;

    // Announces a service from `phone` with avahi-publish; returns a handle.
    // `publish` waits until Avahi reports the name established (as asked:
    // no rename); `startPublishing` returns at once.
    int publish(int phone, const QString& name, const QString& type, quint16 port);
    int startPublishing(int phone, const QString& name, const QString& type, quint16 port);
    bool isEstablished(int handle) const;

    // Runs `program` in the desk namespace with the desk bus as system bus,
    // handing its merged output to `output` as it comes.
    int runInDesk(const QString& program, const QStringList& arguments,
                  std::function<void(const QByteArray&)> output = {});

    // Ends a process the lab started (SIGTERM, then SIGKILL) and waits for it.
    void end(int handle);

private:
    struct Node {
        QString name;     // namespace name
        QString folder;   // its folder in the lab
        QString hostName; // its avahi host name
        QString bus;      // D-Bus address of its bus
        int busProcess = 0;
        int daemon = 0;
    };
    struct Process {
        std::unique_ptr<ChildProcess> child;
        QByteArray output;
        std::function<void(const QByteArray&)> onOutput;
    };

    void setUp();
    void tearDown();
    void command(const QStringList& arguments);
    Node makeNode(const QString& role);
    int linkToDesk(const QString& phoneNamespace, Link link);
    void startBus(Node& node);
    void startDaemon(Node& node);
    void waitUntilServing(const Node& node);
    int spawn(const QString& program, const QStringList& arguments, const QString& bus,
              std::function<void(const QByteArray&)> output = {});
    int spawnPublisher(int phone, const QString& name, const QString& type, quint16 port);
    const Node& phone(int number) const;
    static void removeStaleLabs();

    QString id_;
    QTemporaryDir folder_;
    Node desk_;
    std::map<int, Node> phones_;
    std::map<int, Link> links_; // the links that exist, by number
    int linksMade_ = 0;
    std::map<int, Process> processes_;
    int nextHandle_ = 1;
    QStringList namespaces_;
    QStringList connections_; // the lab's own D-Bus connections, by name
};

} // namespace lumatra::testing
