#pragma once

#include "WirelessService.h"
#include "async/Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class QDBusServiceWatcher;

namespace lumatra {

// Browses the local network for the phone's pairing and connection services
// and resolves each one found to a numeric address, through avahi-daemon's
// D-Bus interface on the system bus.
//
// Every call to Avahi is asynchronous and every report arrives on the main
// thread, so a stuck daemon never holds up the event loop (avahi-client would
// wait up to 25 s per call). Only connecting to the bus is synchronous: a
// local socket that the bus daemon answers. Without a reachable daemon `start`
// simply finds nothing; a later `start` tries again. When the daemon goes
// away its results go with it, and browsing resumes by itself once it is
// back, as long as `start` was called and `stop` was not.
//
// A service is known by its instance name in lower case, its type and its
// domain, so the same phone reported twice (over IPv4 and IPv6, on several
// links, or in other letter case) counts once. Avahi reports it once per
// interface and protocol that sees it; it lasts until the last of those
// reports is withdrawn. Its address is resolved on one report, IPv4 ones
// first: its IPv4 one, or its IPv6 one in brackets when it has no IPv4 one
// (see reachableAddress); an IPv6 answer waits for the IPv4 one (or for the
// resolution's end), so it never stands in for it even briefly. A resolution that finds no usable address within
// `resolveTimeout` gives none, and the next report not yet tried, or the next
// one to come, gets its turn. When the report the address came from goes while
// others remain, they get theirs the same way; the old address stays until a
// new one replaces it or none is found. Main thread only.
class BonjourDiscovery : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds resolveTimeout{4};

    // `busAddress` is the D-Bus address of the bus where avahi-daemon runs.
    explicit BonjourDiscovery(Clock& clock = Clock::system(),
                              QString busAddress = systemBusAddress());
    ~BonjourDiscovery() override;

    // Browses both service types; a type already being browsed is left alone.
    void start();
    // Stops browsing and resolving and forgets every result at once.
    void stop();
    // Whether browsing is wanted: `start` was called, `stop` was not since.
    bool isRunning() const { return wanted_; }
    // The services resolved so far, in no particular order.
    QList<WirelessService> discovered() const;

    // The system bus, from DBUS_SYSTEM_BUS_ADDRESS or its standard place.
    static QString systemBusAddress();

signals:
    // `discovered` changed: a service was resolved, moved or removed.
    void discoveredChanged();

private slots:
    void serviceFound(const QDBusMessage& message);
    void serviceRemoved(const QDBusMessage& message);
    void searchFailed(const QDBusMessage& message);
    void daemonChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Browser {
        quint64 id = 0;
        QString path; // empty until the daemon has prepared it
    };

    // (interface, protocol) as Avahi numbers them.
    using Report = std::pair<qint32, qint32>;

    // Both address families of a service, looked up on one report's interface.
    // No member initialisers: clang 14 would then not see it as default
    // constructible inside std::optional in this class. Every field is set
    // where a resolution starts.
    struct Resolution {
        quint64 id; // unique, so late replies of one given up are ignored
        Report report;
        bool ipv4Pending;
        bool ipv6Pending;
        QString ipv4Host;
        QString ipv6Host;
        quint16 port;
        std::unique_ptr<Clock::Timer> deadline;
    };

    struct Service {
        QString name;
        QString type;
        QString domain;
        std::set<Report> reports;             // the ones that see it now
        std::set<Report> tried;               // resolved on since its address was last lost
        std::optional<Report> source;         // where its current endpoint was resolved
        std::optional<Resolution> resolution; // while one runs
    };

    enum class Family { ipv4, ipv6 };

    bool ensureBus();
    void closeBus();
    void browse(const QString& type);
    void resolveNext(const QString& key);
    void resolve(const QString& key, const Service& service, Family family);
    void resolved(const QString& key, quint64 id, Family family, const QDBusMessage& reply);
    void settle(const QString& key, bool final);
    void resolutionEnded(const QString& key, quint64 id);
    void forgetAll(bool freeBrowsers);
    void freeBrowser(const QString& path);
    const QString* browserTypeOf(const QDBusMessage& message) const;
    void call(const QDBusMessage& message, int timeoutMs,
              std::function<void(const QDBusMessage&)> done);
    void setEndpoint(const QString& key, const WirelessService& service);
    void removeEndpoint(const QString& key);

    Clock& clock_;
    QString busAddress_;
    QString busName_;
    QDBusConnection bus_;
    QDBusServiceWatcher* daemonWatch_ = nullptr;
    bool wanted_ = false;
    quint64 nextId_ = 0;
    std::map<QString, Browser> browsers_;          // by service type
    std::map<QString, Service> services_;          // by service key
    std::map<QString, WirelessService> endpoints_; // by service key
};

} // namespace lumatra
