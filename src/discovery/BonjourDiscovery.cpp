#include "BonjourDiscovery.h"

#include "DiscoveryLog.h"
#include "ResolvedAddress.h"
#include "ServiceNaming.h"
#include "async/MainThread.h"

#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

namespace lumatra {

namespace {

const QString avahi = QStringLiteral("org.freedesktop.Avahi");
const QString serverInterface = QStringLiteral("org.freedesktop.Avahi.Server");
// Avahi 0.8's second server interface prepares a browser without starting
// it, so no report can come before we know the browser's path.
const QString server2Interface = QStringLiteral("org.freedesktop.Avahi.Server2");
const QString browserInterface = QStringLiteral("org.freedesktop.Avahi.ServiceBrowser");

// Avahi's own constants (avahi-common/address.h, defs.h).
constexpr qint32 anyInterface = -1;
constexpr qint32 anyProtocol = -1;
constexpr qint32 protocolIPv4 = 0;
constexpr qint32 protocolIPv6 = 1;
constexpr quint32 lookupNoTXT = 4;

// Avahi names types and domains without the final dot.
const QString domain = QStringLiteral("local");

constexpr int callTimeoutMs = 10'000;

struct BrowserSignal {
    const char* member;
    const char* slot;
};
const BrowserSignal browserSignals[] = {
    {"ItemNew", SLOT(serviceFound(QDBusMessage))},
    {"ItemRemove", SLOT(serviceRemoved(QDBusMessage))},
    {"Failure", SLOT(searchFailed(QDBusMessage))},
};

QString serviceKey(const QString& name, const QString& type, const QString& domain)
{
    return name.toLower() + QChar(0) + type + QChar(0) + domain;
}

// What ItemNew and ItemRemove say: (interface, protocol, name, type, domain, flags).
struct BrowsedItem {
    QString key;
    std::pair<qint32, qint32> report;
    QString name;
    QString type;
    QString domain;
};

std::optional<BrowsedItem> browsedItem(const QVariantList& args)
{
    if (args.size() < 5)
        return std::nullopt;
    BrowsedItem item{{},
                     {args.at(0).toInt(), args.at(1).toInt()},
                     args.at(2).toString(),
                     args.at(3).toString(),
                     args.at(4).toString()};
    item.key = serviceKey(item.name, item.type, item.domain);
    return item;
}

} // namespace

BonjourDiscovery::BonjourDiscovery(Clock& clock, QString busAddress)
    : clock_(clock)
    , busAddress_(std::move(busAddress))
    , bus_(QString())
{
}

BonjourDiscovery::~BonjourDiscovery()
{
    stop();
    closeBus();
}

QString BonjourDiscovery::systemBusAddress()
{
    return qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS",
                                QStringLiteral("unix:path=/run/dbus/system_bus_socket"));
}

QList<WirelessService> BonjourDiscovery::discovered() const
{
    QList<WirelessService> list;
    list.reserve(static_cast<qsizetype>(endpoints_.size()));
    for (const auto& [key, service] : endpoints_)
        list.append(service);
    return list;
}

void BonjourDiscovery::start()
{
    Q_ASSERT(MainThread::isCurrent());
    wanted_ = true;
    if (!ensureBus())
        return;
    for (const QString& type : {WirelessService::pairing, WirelessService::connection}) {
        if (!browsers_.contains(type))
            browse(type);
    }
}

void BonjourDiscovery::stop()
{
    Q_ASSERT(MainThread::isCurrent());
    wanted_ = false;
    forgetAll(true);
}

// A connection of our own (not Qt's shared system bus), so its address comes
// from here and a bus that went away can be replaced at the next start.
bool BonjourDiscovery::ensureBus()
{
    if (bus_.isConnected())
        return true;
    forgetAll(false);
    closeBus();
    static quint64 connections = 0;
    busName_ = QStringLiteral("lumatra-bonjour-%1").arg(++connections);
    bus_ = QDBusConnection::connectToBus(busAddress_, busName_);
    if (!bus_.isConnected())
        return false;

    // Our own browsers' reports only: Avahi addresses them to us, the bus
    // library passes on only those from the name's current owner, and each
    // slot checks the path against a browser we hold. No call reads a reply's
    // sender: Qt 6.8 leaves it empty.
    for (const auto& [member, slot] : browserSignals)
        bus_.connect(avahi, QString(), browserInterface, member, this, slot);
    daemonWatch_ =
        new QDBusServiceWatcher(avahi, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(daemonWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &BonjourDiscovery::daemonChanged);
    return true;
}

// What uses the connection goes before it: the owner watch and every
// pending call.
void BonjourDiscovery::closeBus()
{
    delete std::exchange(daemonWatch_, nullptr);
    qDeleteAll(findChildren<QDBusPendingCallWatcher*>(Qt::FindDirectChildrenOnly));
    if (busName_.isEmpty())
        return;
    for (const auto& [member, slot] : browserSignals)
        bus_.disconnect(avahi, QString(), browserInterface, member, this, slot);
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(std::exchange(busName_, {}));
}

void BonjourDiscovery::browse(const QString& type)
{
    const quint64 id = ++nextId_;
    browsers_[type] = Browser{id, {}};
    QDBusMessage prepare = QDBusMessage::createMethodCall(
        avahi, QStringLiteral("/"), server2Interface, QStringLiteral("ServiceBrowserPrepare"));
    prepare << anyInterface << anyProtocol << type << domain << quint32(0);
    call(prepare, callTimeoutMs, [this, type, id](const QDBusMessage& reply) {
        const auto it = browsers_.find(type);
        const bool current = it != browsers_.end() && it->second.id == id;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            // No daemon, or it refused: the next start tries again.
            if (current)
                browsers_.erase(it);
            return;
        }
        const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        if (!current) {
            freeBrowser(path);
            return;
        }
        it->second.path = path;
        const QDBusMessage startBrowsing =
            QDBusMessage::createMethodCall(avahi, path, browserInterface, QStringLiteral("Start"));
        call(startBrowsing, callTimeoutMs, [this, type, id](const QDBusMessage& started) {
            const auto it = browsers_.find(type);
            if (started.type() != QDBusMessage::ReplyMessage && it != browsers_.end() &&
                it->second.id == id) {
                freeBrowser(it->second.path);
                browsers_.erase(it);
            }
        });
    });
}

const QString* BonjourDiscovery::browserTypeOf(const QDBusMessage& message) const
{
    for (const auto& [type, browser] : browsers_) {
        if (!browser.path.isEmpty() && browser.path == message.path())
            return &type;
    }
    return nullptr;
}

void BonjourDiscovery::serviceFound(const QDBusMessage& message)
{
    Q_ASSERT(MainThread::isCurrent());
    const auto item = browsedItem(message.arguments());
    if (!browserTypeOf(message) || !item)
        return;
    const auto [it, added] = services_.try_emplace(item->key);
    Service& service = it->second;
    if (added) {
        service.name = item->name;
        service.type = item->type;
        service.domain = item->domain;
    }
    service.reports.insert(item->report);
    resolveNext(item->key);
}

void BonjourDiscovery::serviceRemoved(const QDBusMessage& message)
{
    Q_ASSERT(MainThread::isCurrent());
    const auto item = browsedItem(message.arguments());
    if (!browserTypeOf(message) || !item)
        return;
    const auto it = services_.find(item->key);
    if (it == services_.end() || it->second.reports.erase(item->report) == 0)
        return;
    Service& service = it->second;
    service.tried.erase(item->report);
    if (service.reports.empty()) {
        services_.erase(it);
        removeEndpoint(item->key);
        return;
    }
    const bool lostSource = service.source == item->report;
    const bool lostResolution = service.resolution && service.resolution->report == item->report;
    if (lostSource) {
        // The endpoint stays until another report gives one or none is left to try.
        service.source.reset();
        service.tried.clear();
    }
    if (lostResolution)
        service.resolution.reset();
    if (lostSource || lostResolution)
        resolveNext(item->key);
}

// Unless the service has an address or is being resolved: starts resolving
// on a report not yet tried, IPv4 ones first since Avahi answers those with
// both address families. So a service without an address gets another chance
// on each new report. With none left to try, an endpoint whose report has
// gone goes too.
void BonjourDiscovery::resolveNext(const QString& key)
{
    Service& service = services_.at(key);
    if (service.source || service.resolution)
        return;
    const Report* next = nullptr;
    for (const Report& report : service.reports) {
        if (service.tried.contains(report))
            continue;
        if (!next || (report.second == protocolIPv4 && next->second != protocolIPv4))
            next = &report;
    }
    if (!next) {
        removeEndpoint(key);
        return;
    }
    service.tried.insert(*next);
    Resolution& resolution = service.resolution.emplace();
    resolution.id = ++nextId_;
    resolution.report = *next;
    resolution.ipv4Pending = true;
    resolution.ipv6Pending = true;
    resolution.port = 0;
    resolution.deadline =
        clock_.schedule(clock_.now() + resolveTimeout,
                        [this, key, id = resolution.id] { resolutionEnded(key, id); });
    resolve(key, service, Family::ipv4);
    resolve(key, service, Family::ipv6);
}

// One resolution per address family, as Avahi reports one address per
// resolution. The IPv4 one asks over IPv4 only: Avahi does not publish A
// records over IPv6 by default, so a resolution that started on the IPv6
// side would wait for one in vain.
void BonjourDiscovery::resolve(const QString& key, const Service& service, Family family)
{
    const Resolution& resolution = *service.resolution;
    QDBusMessage message = QDBusMessage::createMethodCall(
        avahi, QStringLiteral("/"), serverInterface, QStringLiteral("ResolveService"));
    const bool ipv4 = family == Family::ipv4;
    message << resolution.report.first << (ipv4 ? protocolIPv4 : anyProtocol) << service.name
            << service.type << service.domain << (ipv4 ? protocolIPv4 : protocolIPv6)
            << lookupNoTXT;
    call(message, callTimeoutMs,
         [this, key, id = resolution.id, family](const QDBusMessage& reply) {
             resolved(key, id, family, reply);
         });
}

void BonjourDiscovery::resolved(const QString& key, quint64 id, Family family,
                                const QDBusMessage& reply)
{
    const auto it = services_.find(key);
    if (it == services_.end() || !it->second.resolution || it->second.resolution->id != id)
        return;
    Resolution& resolution = *it->second.resolution;
    (family == Family::ipv4 ? resolution.ipv4Pending : resolution.ipv6Pending) = false;
    const QVariantList args = reply.arguments();
    if (reply.type() == QDBusMessage::ReplyMessage && args.size() >= 9) {
        const auto host = numericHost(args.at(7).toString(), args.at(0).toInt());
        (family == Family::ipv4 ? resolution.ipv4Host : resolution.ipv6Host) =
            host.value_or(QString());
        resolution.port = static_cast<quint16>(args.at(8).toUInt());
    }
    settle(key, false);
}

// Chooses the service's address from the answers so far; `final` at the
// resolution's deadline. An IPv6 address is held back while the IPv4 answer
// may still come, so it is never handed out in place of the IPv4 one.
void BonjourDiscovery::settle(const QString& key, bool final)
{
    Service& service = services_.at(key);
    Resolution& resolution = *service.resolution;
    const bool done = final || (!resolution.ipv4Pending && !resolution.ipv6Pending);
    QStringList hosts;
    for (const QString& h : {resolution.ipv4Host, resolution.ipv6Host}) {
        if (!h.isEmpty())
            hosts.append(h);
    }
    const quint16 port = resolution.port;
    const auto address = reachableAddress(hosts, port);
    if (!address) {
        if (done) {
            service.resolution.reset();
            resolveNext(key);
        }
        return;
    }
    if (resolution.ipv4Host.isEmpty() && resolution.ipv4Pending && !final)
        return;
    service.source = resolution.report;
    if (done)
        service.resolution.reset();
    const WirelessService endpoint{canonical(service.name), canonical(service.type), *address};
    const auto known = endpoints_.find(key);
    if (known != endpoints_.end() && known->second == endpoint)
        return;
    qCInfo(lcDiscovery, "Bonjour resolved %s on port %ld", qUtf8Printable(service.type),
           static_cast<long>(port));
    // Last: a listener may stop discovery from its slot.
    setEndpoint(key, endpoint);
}

void BonjourDiscovery::resolutionEnded(const QString& key, quint64 id)
{
    const auto it = services_.find(key);
    if (it == services_.end() || !it->second.resolution || it->second.resolution->id != id)
        return;
    settle(key, true);
}

// The browser is dropped so that the next start makes a new one.
void BonjourDiscovery::searchFailed(const QDBusMessage& message)
{
    Q_ASSERT(MainThread::isCurrent());
    if (const QString* type = browserTypeOf(message)) {
        const auto it = browsers_.find(*type);
        freeBrowser(it->second.path);
        browsers_.erase(it);
    }
}

// A daemon that goes away takes its browsers and results with it; avahi-client
// would fail here too ("Daemon connection failed"). A new one gets new browsers.
void BonjourDiscovery::daemonChanged(const QString&, const QString&, const QString& newOwner)
{
    Q_ASSERT(MainThread::isCurrent());
    forgetAll(false);
    if (wanted_ && !newOwner.isEmpty())
        start();
}

void BonjourDiscovery::forgetAll(bool freeBrowsers)
{
    if (freeBrowsers && bus_.isConnected()) {
        for (const auto& [type, browser] : browsers_) {
            if (!browser.path.isEmpty())
                freeBrowser(browser.path);
        }
    }
    browsers_.clear();
    services_.clear();
    if (!endpoints_.empty()) {
        endpoints_.clear();
        emit discoveredChanged();
    }
}

// Sent without waiting for the answer; the daemon also frees a client's
// objects when its connection closes.
void BonjourDiscovery::freeBrowser(const QString& path)
{
    bus_.send(
        QDBusMessage::createMethodCall(avahi, path, browserInterface, QStringLiteral("Free")));
}

void BonjourDiscovery::call(const QDBusMessage& message, int timeoutMs,
                            std::function<void(const QDBusMessage&)> done)
{
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                done(finished->reply());
            });
}

void BonjourDiscovery::setEndpoint(const QString& key, const WirelessService& service)
{
    endpoints_[key] = service;
    emit discoveredChanged();
}

void BonjourDiscovery::removeEndpoint(const QString& key)
{
    if (endpoints_.erase(key) > 0)
        emit discoveredChanged();
}

} // namespace lumatra
