#include "PrivateBus.h"

#include "support/base/EventLoopWait.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

#include <stdexcept>

namespace lumatra::testing {

namespace {

const QStringList systemFolders{"/usr/bin", "/bin"};

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

QByteArray busConfig(PrivateBus::Kind kind, const QString& socket)
{
    return QStringLiteral(
               R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%1</type>
  <listen>unix:path=%2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)")
        .arg(kind == PrivateBus::Kind::system ? QStringLiteral("system")
                                              : QStringLiteral("session"),
             socket)
        .toUtf8();
}

// Starts `launch` with its merged output collected in `output`.
std::unique_ptr<ChildProcess> spawn(const ChildProcess::Launch& launch,
                                    const std::shared_ptr<QByteArray>& output)
{
    auto child = std::make_unique<ChildProcess>(launch);
    child->setOutputHandler([output](const QByteArray& bytes) { *output += bytes; });
    return child;
}

void end(ChildProcess& child)
{
    child.terminate();
    waitUntil([&] { return child.exit().has_value(); }, 10s);
}

} // namespace

std::optional<QString> PrivateBus::unavailableReason()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"), systemFolders).isEmpty())
        return QStringLiteral("needs dbus-daemon (package dbus-daemon)");
    return std::nullopt;
}

PrivateBus::PrivateBus(Kind kind, const QString& socket)
    : kind_(kind)
{
    static int buses = 0;
    id_ = QStringLiteral("lumatra-bus-%1-%2").arg(::getpid()).arg(++buses);
    if (!folder_.isValid())
        fail(QStringLiteral("cannot make a folder for the bus"));
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(busConfig(kind, socket.isEmpty() ? folder_.filePath(QStringLiteral("bus.sock"))
                                                    : socket)) < 0)
        fail(QStringLiteral("cannot write %1").arg(config));
    file.close();

    auto output = std::make_shared<QByteArray>();
    daemon_ = spawn({QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"), systemFolders),
                     {"--config-file=" + config, "--nofork", "--print-address=1"},
                     {{"PATH", systemFolders.join(u':')}},
                     ChildProcess::Input::null,
                     ChildProcess::Output::merged},
                    output);
    if (!waitUntil([&] { return output->contains('\n') || !daemon_->isRunning(); }, 10s) ||
        !daemon_->isRunning()) {
        const QString why = QString::fromUtf8(*output).trimmed();
        daemon_.reset();
        fail(QStringLiteral("dbus-daemon did not start: %1").arg(why));
    }
    daemon_->setOutputHandler({});
    address_ = QString::fromUtf8(output->left(output->indexOf('\n'))).trimmed();
}

PrivateBus::~PrivateBus()
{
    // Stopping a service watches the bus through a connection of its own.
    while (!services_.empty())
        stopService(services_.begin()->first);
    for (const QString& name : std::exchange(connections_, {}))
        QDBusConnection::disconnectFromBus(name);
    if (daemon_)
        end(*daemon_);
}

Environment PrivateBus::environment() const
{
    return {{kind_ == Kind::system ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")
                                   : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
             address_}};
}

QDBusConnection PrivateBus::connection(const QString& name)
{
    const QString full = id_ + u'-' + name;
    if (!connections_.contains(full))
        connections_.append(full);
    QDBusConnection bus = QDBusConnection::connectToBus(address_, full);
    if (!bus.isConnected())
        fail(QStringLiteral("cannot connect to %1: %2").arg(address_, bus.lastError().message()));
    return bus;
}

int PrivateBus::startService(const QString& busName, const QString& program,
                             const QStringList& arguments, const Environment& extra)
{
    Environment environment{{"PATH", systemFolders.join(u':')}};
    environment.insert(this->environment());
    environment.insert(extra);
    const int handle = nextHandle_++;
    Service& service = services_[handle];
    service.output = std::make_shared<QByteArray>();
    service.busName = busName;
    service.child = spawn({program, arguments, environment, ChildProcess::Input::null,
                           ChildProcess::Output::merged},
                          service.output);
    if (!waitUntil([&] { return hasOwner(busName) || !service.child->isRunning(); }, 10s) ||
        !service.child->isRunning()) {
        const QString why = QString::fromUtf8(*service.output).trimmed();
        stopService(handle);
        fail(QStringLiteral("%1 did not take %2: %3").arg(program, busName, why));
    }
    return handle;
}

QByteArray PrivateBus::serviceOutput(int handle) const
{
    const auto it = services_.find(handle);
    return it == services_.end() ? QByteArray() : *it->second.output;
}

void PrivateBus::stopService(int handle)
{
    const auto it = services_.find(handle);
    if (it == services_.end())
        return;
    end(*it->second.child);
    const QString busName = it->second.busName;
    services_.erase(it);
    // The bus notices the end on its own time.
    waitUntil([&] { return !hasOwner(busName); }, 5s);
}

bool PrivateBus::hasOwner(const QString& busName)
{
    QDBusConnectionInterface* bus = connection(QStringLiteral("watch")).interface();
    return bus && bus->isServiceRegistered(busName).value();
}

} // namespace lumatra::testing
