#include "AvahiLab.h"

#include "support/base/EventLoopWait.h"
#include "support/process/ProcessScan.h"
#include "tools/process/CommandExecution.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <signal.h>
#include <unistd.h>

#include <stdexcept>

namespace lumatra::testing {

namespace {

const QStringList systemFolders{"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

QString program(const QString& name)
{
    return QStandardPaths::findExecutable(name, systemFolders);
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// Debian's default system-bus policy (/usr/share/dbus-1/system.conf) and
// Avahi's own, on a socket of the lab.
QByteArray busConfig(const QString& socket)
{
    return QStringLiteral(
               R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <include>/usr/share/dbus-1/system.d/avahi-dbus.conf</include>
</busconfig>
)")
        .arg(socket)
        .toUtf8();
}

// Every interface of a fresh namespace is one of the lab's links (loopback
// has no multicast, so Avahi leaves it alone): no allow-interfaces needed,
// and links added later are served too.
QByteArray daemonConfig(const QString& hostName)
{
    return QStringLiteral("[server]\nhost-name=%1\nuse-ipv4=yes\nuse-ipv6=yes\nenable-dbus=yes\n"
                          "[wide-area]\nenable-wide-area=no\n"
                          "[publish]\npublish-hinfo=no\npublish-workstation=no\n")
        .arg(hostName)
        .toUtf8();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0)
        fail(QStringLiteral("cannot write %1").arg(path));
}

constexpr int serverRunning = 2; // AVAHI_SERVER_RUNNING

std::optional<CommandResult> runIp(const QStringList& arguments)
{
    const auto outcome = runToEnd(CommandExecution::run(program("ip"), arguments,
                                                        {{"PATH", systemFolders.join(u':')}},
                                                        std::nullopt, std::chrono::seconds(15)),
                                  20s);
    if (!outcome || !outcome->succeeded())
        return std::nullopt;
    return outcome->get();
}

// Every process started by the lab `labId` carries its tag in its environment.
void killTagged(const QString& labId)
{
    const QString tag = QStringLiteral("LUMATRA_AVAHI_LAB=") + labId;
    for (const pid_t pid : processesWithEnvironment(tag))
        ::kill(pid, SIGKILL);
    waitUntil([&] { return processesWithEnvironment(tag).isEmpty(); }, 5s);
}

} // namespace

std::optional<QString> AvahiLab::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root for network namespaces");
    for (const char* tool :
         {"ip", "dbus-daemon", "avahi-daemon", "avahi-publish", "avahi-browse"}) {
        if (program(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral(
                       "needs %1 (packages iproute2 dbus-daemon avahi-daemon avahi-utils)")
                .arg(QLatin1String(tool));
    }
    if (!QFile::exists(QStringLiteral("/usr/share/dbus-1/system.d/avahi-dbus.conf")))
        return QStringLiteral("needs Avahi's D-Bus policy (package avahi-daemon)");
    return std::nullopt;
}

AvahiLab::AvahiLab()
    : folder_(QDir::tempPath() + QStringLiteral("/lumatra-avahi-XXXXXX"))
{
    static int labs = 0;
    id_ = QStringLiteral("lumatra-lab-%1-%2").arg(::getpid()).arg(++labs);
    try {
        setUp();
    } catch (...) {
        tearDown();
        throw;
    }
}

AvahiLab::~AvahiLab()
{
    tearDown();
}

void AvahiLab::setUp()
{
    if (!folder_.isValid())
        fail(QStringLiteral("cannot make the lab's folder"));
    removeStaleLabs();
    writeFile(folder_.filePath(QStringLiteral("lab")), id_.toUtf8());
    desk_ = makeNode(QStringLiteral("desk"));
    startBus(desk_);
}

void AvahiLab::tearDown()
{
    // Publishers and commands first, then daemons, then their buses.
    while (!processes_.empty())
        end(std::prev(processes_.end())->first);
    // Anything a process of ours left behind (it would carry our tag).
    killTagged(id_);
    for (const QString& name : std::exchange(connections_, {}))
        QDBusConnection::disconnectFromBus(name);
    for (const QString& name : std::exchange(namespaces_, {})) {
        runIp({"netns", "del", name});
    }
}

// What a lab left behind when its process died before tearing it down (it
// was killed mid-test): its tagged processes, namespaces and folder.
void AvahiLab::removeStaleLabs()
{
    auto stale = [](const QString& labId) {
        bool numeric = false;
        const pid_t pid = labId.section(u'-', 2, 2).toInt(&numeric);
        return numeric && pid != ::getpid() && !isAlive(pid);
    };
    std::map<QString, QString> labs; // lab id -> its folder, if known
    const QDir netns(QStringLiteral("/run/netns"));
    for (const QString& name : netns.entryList({QStringLiteral("lumatra-lab-*")}, QDir::Files)) {
        if (const QString labId = name.section(u'-', 0, 3); stale(labId))
            labs.emplace(labId, QString());
    }
    const QDir temp(QDir::tempPath());
    for (const QString& name : temp.entryList({QStringLiteral("lumatra-avahi-*")}, QDir::Dirs)) {
        QFile owner(temp.filePath(name + QStringLiteral("/lab")));
        if (owner.open(QIODevice::ReadOnly)) {
            if (const QString labId = QString::fromUtf8(owner.readAll()).trimmed(); stale(labId))
                labs[labId] = temp.filePath(name);
        }
    }
    for (const auto& [labId, folder] : labs) {
        killTagged(labId);
        for (const QString& name : netns.entryList({labId + QStringLiteral("-*")}, QDir::Files)) {
            runIp({"netns", "del", name});
        }
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    }
}

void AvahiLab::command(const QStringList& arguments)
{
    const auto result = runIp(arguments);
    if (!result)
        fail(QStringLiteral("ip %1: did not finish").arg(arguments.join(u' ')));
    if (result->status != 0)
        fail(QStringLiteral("ip %1: %2").arg(arguments.join(u' '), result->output.trimmed()));
}

AvahiLab::Node AvahiLab::makeNode(const QString& role)
{
    Node node;
    node.name = id_ + u'-' + role;
    node.folder = folder_.filePath(role);
    node.hostName = role;
    if (!QDir().mkpath(node.folder + QStringLiteral("/run/avahi-daemon")))
        fail(QStringLiteral("cannot make %1").arg(node.folder));
    writeFile(node.folder + QStringLiteral("/bus.conf"),
              busConfig(node.folder + QStringLiteral("/bus.sock")));
    writeFile(node.folder + QStringLiteral("/avahi-daemon.conf"), daemonConfig(node.hostName));
    command({"netns", "add", node.name});
    namespaces_.append(node.name);
    command({"-n", node.name, "link", "set", "lo", "up"});
    return node;
}

int AvahiLab::addPhone(Link link)
{
    const int number = linksMade_ + 1;
    Node& node = phones_[number] = makeNode(QStringLiteral("phone%1").arg(number));
    linkToDesk(node.name, link);
    startBus(node);
    startDaemon(node);
    waitUntilServing(node);
    return number;
}

int AvahiLab::addLink(int number, Link link)
{
    return linkToDesk(phone(number).name, link);
}

int AvahiLab::linkToDesk(const QString& phoneNamespace, Link link)
{
    const int number = ++linksMade_;
    const QString deskEnd = QStringLiteral("d%1").arg(number);
    const QString phoneEnd = QStringLiteral("p%1").arg(number);
    command({"-n", desk_.name, "link", "add", deskEnd, "type", "veth", "peer", "name", phoneEnd,
             "netns", phoneNamespace});
    if (link == Link::ipv4) {
        command({"-n", desk_.name, "addr", "add", QStringLiteral("10.77.%1.1/24").arg(number),
                 "dev", deskEnd});
        command({"-n", phoneNamespace, "addr", "add", QStringLiteral("10.77.%1.2/24").arg(number),
                 "dev", phoneEnd});
    } else if (link == Link::ipv6Only) {
        // No link-local addresses: the phone then has exactly one address,
        // and Avahi's single-address answer cannot be the unusable fe80 one.
        for (const auto& [ns, end, host] :
             {std::tuple{desk_.name, deskEnd, 1}, std::tuple{phoneNamespace, phoneEnd, 2}}) {
            command({"-n", ns, "link", "set", "dev", end, "addrgenmode", "none"});
            command({"-n", ns, "addr", "add",
                     QStringLiteral("fd77:%1::%2/64").arg(number).arg(host), "dev", end, "nodad"});
        }
    }
    command({"-n", desk_.name, "link", "set", deskEnd, "multicast", "on", "up"});
    command({"-n", phoneNamespace, "link", "set", phoneEnd, "multicast", "on", "up"});
    links_[number] = link;
    return number;
}

void AvahiLab::removeLink(int number)
{
    if (links_.erase(number) == 0)
        fail(QStringLiteral("no link %1 in the lab").arg(number));
    command({"-n", desk_.name, "link", "del", QStringLiteral("d%1").arg(number)});
}

QString AvahiLab::phoneHost(int number) const
{
    const auto it = links_.find(number);
    if (it == links_.end() || it->second == Link::linkLocalOnly)
        fail(QStringLiteral("no usable address on link %1").arg(number));
    return it->second == Link::ipv4 ? QStringLiteral("10.77.%1.2").arg(number)
                                    : QStringLiteral("fd77:%1::2").arg(number);
}

const AvahiLab::Node& AvahiLab::phone(int number) const
{
    const auto it = phones_.find(number);
    if (it == phones_.end())
        fail(QStringLiteral("no phone %1 in the lab").arg(number));
    return it->second;
}

void AvahiLab::startBus(Node& node)
{
    const QStringList arguments{"--config-file=" + node.folder + "/bus.conf", "--nofork",
                                "--print-address=1"};
    node.busProcess = spawn(program("dbus-daemon"), arguments, {});
    Process& bus = processes_.at(node.busProcess);
    if (!waitUntil([&] { return bus.output.contains('\n') || !bus.child->isRunning(); }, 10s) ||
        !bus.child->isRunning())
        fail(QStringLiteral("dbus-daemon for %1: %2")
                 .arg(node.name, QString::fromUtf8(bus.output).trimmed()));
    node.bus = QString::fromUtf8(bus.output.left(bus.output.indexOf('\n'))).trimmed();
}

void AvahiLab::startDaemon(Node& node)
{
    // A daemon killed outright leaves its pid file, which would stop the next one.
    QFile::remove(node.folder + QStringLiteral("/run/avahi-daemon/pid"));
    const QString script =
        QStringLiteral("mount --bind '%1/run' /run && exec avahi-daemon -f '%1/avahi-daemon.conf' "
                       "--no-drop-root --no-chroot")
            .arg(node.folder);
    const QStringList arguments{"netns", "exec", node.name, "/bin/sh", "-c", script};
    node.daemon = spawn(program("ip"), arguments, node.bus);
}

void AvahiLab::waitUntilServing(const Node& node)
{
    const QString connectionName = node.name;
    if (!connections_.contains(connectionName))
        connections_.append(connectionName);
    QDBusConnection bus = QDBusConnection::connectToBus(node.bus, connectionName);
    const Process& daemon = processes_.at(node.daemon);
    int state = -1;
    const bool serving = waitUntil(
        [&] {
            if (!daemon.child->isRunning())
                return true;
            const QDBusMessage reply =
                bus.call(QDBusMessage::createMethodCall("org.freedesktop.Avahi", "/",
                                                        "org.freedesktop.Avahi.Server", "GetState"),
                         QDBus::Block, 1000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                state = reply.arguments().constFirst().toInt();
            return state == serverRunning;
        },
        20s);
    if (!serving || !daemon.child->isRunning())
        fail(QStringLiteral("avahi-daemon in %1 (state %2): %3")
                 .arg(node.name)
                 .arg(state)
                 .arg(QString::fromUtf8(daemon.output).trimmed()));
}

void AvahiLab::startDesk()
{
    if (desk_.daemon != 0)
        return;
    startDaemon(desk_);
    waitUntilServing(desk_);
}

void AvahiLab::stopDesk()
{
    if (desk_.daemon != 0)
        end(std::exchange(desk_.daemon, 0));
}

std::optional<pid_t> AvahiLab::deskDaemon() const
{
    if (desk_.daemon == 0)
        return std::nullopt;
    return processes_.at(desk_.daemon).child->pid();
}

QString AvahiLab::deskBus() const
{
    return desk_.bus;
}

int AvahiLab::spawnPublisher(int number, const QString& name, const QString& type, quint16 port)
{
    const Node& node = phone(number);
    const QStringList arguments{"netns", "exec", node.name, program("avahi-publish"),
                                "-s",    name,   type,      QString::number(port)};
    return spawn(program("ip"), arguments, node.bus);
}

int AvahiLab::startPublishing(int number, const QString& name, const QString& type, quint16 port)
{
    return spawnPublisher(number, name, type, port);
}

int AvahiLab::publish(int number, const QString& name, const QString& type, quint16 port)
{
    const int handle = spawnPublisher(number, name, type, port);
    const Process& publisher = processes_.at(handle);
    if (!waitUntil([&] { return isEstablished(handle) || !publisher.child->isRunning(); }, 15s) ||
        !isEstablished(handle))
        fail(QStringLiteral("avahi-publish %1: %2")
                 .arg(name, QString::fromUtf8(publisher.output).trimmed()));
    return handle;
}

bool AvahiLab::isEstablished(int handle) const
{
    const auto it = processes_.find(handle);
    return it != processes_.end() && it->second.output.contains("Established under name");
}

int AvahiLab::runInDesk(const QString& executable, const QStringList& arguments,
                        std::function<void(const QByteArray&)> output)
{
    const QStringList all = QStringList{"netns", "exec", desk_.name, executable} + arguments;
    return spawn(program("ip"), all, desk_.bus, std::move(output));
}

int AvahiLab::spawn(const QString& executable, const QStringList& arguments, const QString& bus,
                    std::function<void(const QByteArray&)> output)
{
    Environment environment{
        {"PATH", systemFolders.join(u':')}, {"LC_ALL", "C"}, {"LUMATRA_AVAHI_LAB", id_}};
    if (!bus.isEmpty())
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", bus);
    const int handle = nextHandle_++;
    Process& process = processes_[handle];
    process.onOutput = std::move(output);
    try {
        process.child = std::make_unique<ChildProcess>(
            ChildProcess::Launch{executable, arguments, environment, ChildProcess::Input::null,
                                 ChildProcess::Output::merged});
    } catch (const LaunchError& error) {
        processes_.erase(handle);
        fail(
            QStringLiteral("cannot start %1: %2").arg(executable, QString::fromUtf8(error.what())));
    }
    process.child->setOutputHandler([this, handle](const QByteArray& chunk) {
        Process& p = processes_.at(handle);
        p.output += chunk;
        if (p.onOutput)
            p.onOutput(chunk);
    });
    return handle;
}

void AvahiLab::end(int handle)
{
    const auto it = processes_.find(handle);
    if (it == processes_.end())
        return;
    ChildProcess& child = *it->second.child;
    if (child.isRunning()) {
        child.terminate();
        // SIGKILL follows the grace period, so this ends.
        waitUntil([&] { return !child.isRunning(); }, ChildProcess::terminationGrace + 5s);
    }
    processes_.erase(handle);
}

} // namespace lumatra::testing
