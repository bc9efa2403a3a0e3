#pragma once

#include "ChildProcess.h"
#include "CommandResult.h"
#include "Environment.h"
#include "ToolEnvironment.h"
#include "WirelessDevice.h"
#include "async/Clock.h"
#include "async/Operation.h"
#include "async/Task.h"
#include "discovery/BonjourDiscovery.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lumatra {

// The app's one gateway to the tools in its own application folder: adb and
// scrcpy (with scrcpy-server). Every adb command reaches only the private adb
// server this object starts on a free loopback port, with an environment
// scrubbed of anything that would redirect adb.
//
// Main thread only. Owns `bonjour` and the server process; the owner calls
// `stop` before letting go of it (destroying it also ends a running server).
class ADBTools {
public:
    // `folder` is the application folder (the parent of the directory that
    // holds the lumatra executable). `inherited` is the environment the tools'
    // environment is built from.
    explicit ADBTools(QString folder = defaultFolder(), bool discoverDevices = true,
                      Clock& clock = Clock::system(), Environment inherited = processEnvironment());
    ~ADBTools();
    ADBTools(const ADBTools&) = delete;
    ADBTools& operator=(const ADBTools&) = delete;

    static QString defaultFolder();

    const QString& adb() const { return adb_; }
    const QString& scrcpy() const { return scrcpy_; }
    const QString& serverFile() const { return serverFile_; }
    bool discoverDevices() const { return discoverDevices_; }
    BonjourDiscovery& bonjour() { return bonjour_; }

    // The private server's port while one was launched, and its process.
    std::optional<quint16> port() const { return port_; }
    const ChildProcess* server() const { return server_.get(); }
    bool isStartingUp() const { return static_cast<bool>(startup_); }

    Environment environment(quint16 port) const;

    // Returns once the private server runs and answers, starting it when
    // needed. Concurrent callers share one start-up; a caller that is
    // cancelled stops waiting without stopping it. Fails with
    // MirrorError::toolsMissing or MirrorError::adbUnavailable.
    Task<void> ensureServer();

    // Runs adb with `arguments` against the private server. Does not start the
    // server: fails with MirrorError::adbUnavailable when none runs; otherwise
    // as CommandExecution::run.
    Task<CommandResult> command(QStringList arguments, std::optional<QString> input, int timeout);

    // True when the phone answers a trivial shell command. Never fails.
    Task<bool> isResponsive(WirelessDevice device);

    // Stops discovery and the private server. Harmless when nothing runs.
    void stop();

private:
    Task<void> waitForStartup(std::shared_ptr<ChildProcess> process);
    Task<void> startUp(std::shared_ptr<ChildProcess> process);
    void startupFinished(const std::shared_ptr<ChildProcess>& process, const Outcome<void>& outcome);
    void checkTools() const;

    QString adb_;
    QString scrcpy_;
    QString serverFile_;
    bool discoverDevices_;
    BonjourDiscovery bonjour_;
    Clock& clock_;
    Environment inherited_;
    std::shared_ptr<ChildProcess> server_;
    Operation<void> startup_;
    std::optional<quint16> port_;
    std::optional<quint32> lastExternalDisplay_;
};

} // namespace lumatra
