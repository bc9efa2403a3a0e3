#include "ADBTools.h"

#include "MirrorError.h"
#include "async/Cancelled.h"
#include "async/OperationAbandoned.h"
#include "discovery/BonjourDiscovery.h"
#include "tools/process/CommandExecution.h"
#include "tools/process/CommandFailure.h"
#include "tools/process/LoopbackPort.h"
#include "tools/process/ToolEnvironment.h"
#include "tools/process/ToolLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumatra {

using namespace std::chrono_literals;

namespace {

constexpr auto startupLimit = 4s;
constexpr auto probeInterval = 100ms;
constexpr auto probeLimit = 1s;
constexpr auto connectCheckInterval = 1ms;

void logServerEnd(ProcessExit exit)
{
    if (exit.kind == ProcessExit::signalled && exit.code != SIGTERM)
        qCCritical(lcTools, "Private ADB server terminated by signal %d", exit.code);
    else if (exit.kind == ProcessExit::exited && exit.code != 0)
        qCCritical(lcTools, "Private ADB server exited with status %d", exit.code);
}

} // namespace

ADBTools::ADBTools(QString folder, BonjourDiscovery* discovery, Clock& clock,
                   Environment inherited, QString userTools)
    : application_(ToolsPlace::application(folder))
    , user_(ToolsPlace::user(userTools))
    , installation_(AppInstallation::of(folder))
    , discovery_(discovery)
    , clock_(clock)
    , inherited_(std::move(inherited))
{
    use(!hasAllFiles(application_) && hasAllFiles(user_) ? user_ : application_);
}

ADBTools::~ADBTools() { stop(); }

QString ADBTools::defaultFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

Environment ADBTools::environment(quint16 port) const
{
    return toolEnvironment(inherited_, port, discoverDevices());
}

bool ADBTools::isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool ADBTools::hasAllFiles(const ToolsPlace& place)
{
    return isExecutableFile(place.adb) && isExecutableFile(place.scrcpy) &&
           isReadableFile(place.serverFile);
}

void ADBTools::use(const ToolsPlace& place)
{
    if (place.adb == adb_ && place.scrcpy == scrcpy_ && place.serverFile == serverFile_)
        return;
    // A server of the other place's adb would not answer this place's client.
    if (server_ || startup_) {
        qCInfo(lcTools, "Tools now come from %s; stopping the private ADB server",
               qUtf8Printable(place.folder));
        stop();
    }
    place_ = place.kind;
    adb_ = place.adb;
    scrcpy_ = place.scrcpy;
    serverFile_ = place.serverFile;
}

bool ADBTools::isReadableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

void ADBTools::requireTools() const
{
    if (!isExecutableFile(adb_) || !isExecutableFile(scrcpy_) || !isReadableFile(serverFile_))
        throw MirrorError(MirrorError::toolsMissing);
}

Task<void> ADBTools::ensureServer()
{
    co_await throwIfCancelled();
    if (!startup_) {
        if (serverRunning())
            co_return;
        requireTools();
        launchServer();
        startup_ = Operation<void>::start(startUp(),
                                          [this](const Outcome<void>& o) { startupFinished(o); });
    }
    co_await waitForStartup();
}

std::optional<quint16> ADBTools::choosePort()
{
    return freeLoopbackPort();
}

void ADBTools::launchServer()
{
    const auto chosen = choosePort();
    if (!chosen)
        throw MirrorError(MirrorError::adbUnavailable);
    std::shared_ptr<ChildProcess> process;
    try {
        const QStringList arguments{QStringLiteral("-L"), QStringLiteral("tcp:%1").arg(*chosen),
                                    QStringLiteral("server"), QStringLiteral("nodaemon")};
        process = std::make_shared<ChildProcess>(
            ChildProcess::Launch{adb_, arguments, environment(*chosen)});
    } catch (const LaunchError&) {
        throw MirrorError(MirrorError::adbUnavailable);
    }
    process->setExitHandler(&logServerEnd);
    server_ = std::move(process);
    port_ = chosen;
}

Task<void> ADBTools::waitForStartup()
{
    try {
        co_await startup_.outcome();
    } catch (const OperationAbandoned&) {
        // Stopped while it started: for this caller the server is not there.
        throw MirrorError(MirrorError::adbUnavailable);
    }
    co_await throwIfCancelled();
    if (!serverRunning())
        throw MirrorError(MirrorError::adbUnavailable);
}

Task<void> ADBTools::startUp()
{
    auto deadline = clock_.now() + startupLimit;
    bool relaunched = false;
    bool first = true;
    bool retriedAtOnce = false;
    for (;;) {
        const std::shared_ptr<ChildProcess> process = server_;
        if (!process)
            throw MirrorError(MirrorError::adbUnavailable);
        if (!process->isRunning()) {
            // The port was free when it was chosen, but another process may
            // have taken it before adb could listen on it.
            if (relaunched)
                throw MirrorError(MirrorError::adbUnavailable);
            qCInfo(lcTools, "Private ADB server ended while starting; starting it once "
                                 "more on a fresh port");
            relaunched = true;
            first = true;
            retriedAtOnce = false;
            launchServer();
            deadline = clock_.now() + startupLimit;
            continue;
        }
        if (clock_.now() >= deadline)
            throw MirrorError(MirrorError::adbUnavailable);
        bool accepted = false;
        if (!first && retriedAtOnce) {
            co_await clock_.sleep(connectCheckInterval);
            // An exit already pending is seen before the port is tried.
            if (!process->isRunning() || !loopbackPortAccepts(*port_))
                continue;
            accepted = true;
        } else if (!first) {
            // A first probe that came before the server listened is followed
            // by one more at once, whose own start overlaps the server's; later
            // ones wait until the port accepts.
            retriedAtOnce = true;
            if (!process->isRunning())
                continue;
        }
        first = false;
        const bool answered = co_await serverAnswers();
        if (answered)
            co_return;
        // Listening but not answering yet: not asked back to back.
        if (accepted)
            co_await clock_.sleep(probeInterval);
    }
}

Task<bool> ADBTools::serverAnswers()
{
    try {
        const QStringList probe{QStringLiteral("devices")};
        const auto result = co_await CommandExecution::run(adb_, probe, environment(*port_),
                                                           std::nullopt, probeLimit, clock_);
        co_return result.status == 0;
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return false;
    }
}

Task<void> ADBTools::replaceIfSilent(std::shared_ptr<ChildProcess> server)
{
    if (server_ != server || startup_ || !serverRunning())
        co_return;
    const bool answered = co_await serverAnswers();
    // Replaced or stopped meanwhile: that owner has dealt with it.
    if (answered || server_ != server || startup_)
        co_return;
    qCWarning(lcTools, "Private ADB server stopped answering; a fresh one will be started");
    server_->terminate();
    server_.reset();
    port_.reset();
}

void ADBTools::startupFinished(const Outcome<void>& outcome)
{
    if (outcome.succeeded())
        startup_.reset();
    else
        stop();
}

Task<CommandResult> ADBTools::command(QStringList arguments, std::optional<QString> input,
                                      std::chrono::milliseconds timeout)
{
    if (!serverRunning())
        throw MirrorError(MirrorError::adbUnavailable);
    const std::shared_ptr<ChildProcess> server = server_;
    try {
        co_return co_await CommandExecution::run(adb_, std::move(arguments), environment(*port_),
                                                 std::move(input), timeout, clock_);
    } catch (const CommandFailure& failure) {
        if (failure.value() != CommandFailure::timedOut)
            throw;
    }
    // A silent phone, or a server that stopped answering (frozen, stopped by
    // a signal): the server's own probe tells them apart.
    co_await replaceIfSilent(server);
    throw CommandFailure(CommandFailure::timedOut);
}

Task<std::optional<CommandResult>> ADBTools::commandOrNone(QStringList arguments,
                                                           std::chrono::milliseconds timeout)
{
    try {
        co_return co_await command(std::move(arguments), std::nullopt, timeout);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

Task<bool> ADBTools::isResponsive(WirelessDevice device)
{
    const QStringList arguments{QStringLiteral("-s"), device.transport, QStringLiteral("shell"),
                                QStringLiteral("true")};
    const auto result = co_await commandOrNone(arguments, 3s);
    co_return result && result->status == 0;
}

void ADBTools::stop()
{
    if (discovery_)
        discovery_->stop();
    startup_.cancel();
    startup_.reset();
    if (server_ && server_->isRunning())
        server_->terminate();
    server_.reset();
    port_.reset();
}

} // namespace lumatra
