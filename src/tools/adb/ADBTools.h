#pragma once

#include "ToolLayer.h"
#include "WirelessDevice.h"
#include "async/Clock.h"
#include "async/Operation.h"
#include "async/Task.h"
#include "tools/check/ToolsReport.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/CommandResult.h"
#include "tools/process/Environment.h"
#include "tools/process/ToolEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace lumatra {

class BonjourDiscovery;

// The app's one gateway to its tools: adb and scrcpy (with scrcpy-server),
// all three from one place, the application folder or else the user's own
// tools folder (see ToolsPlace; the tools check picks the place). Every adb command reaches only the private adb
// server this object starts on a free loopback port, with an environment
// scrubbed of anything that would redirect adb.
//
// Main thread only. Owns the server process; the owner calls `stop` before
// letting go of it (destroying it also ends a running server). The discovery
// it merges into `services` is handed in and must outlive it.
class ADBTools : public ToolLayer {
public:
    // `folder` is the application folder (the parent of the directory that
    // holds the lumatra executable). With `discovery`, `services` adds what
    // it finds on the network and adb may look itself; without, adb's mDNS is
    // switched off. `inherited` is the environment the tools' environment is
    // built from. `userTools` is the user's tools folder, used where the
    // application folder's tools allow less (see `checkTools`).
    explicit ADBTools(QString folder = defaultFolder(), BonjourDiscovery* discovery = nullptr,
                      Clock& clock = Clock::system(), Environment inherited = processEnvironment(),
                      QString userTools = ToolsPlace::userFolder());
    ~ADBTools() override;
    ADBTools(const ADBTools&) = delete;
    ADBTools& operator=(const ADBTools&) = delete;

    static QString defaultFolder();

    const QString& adb() const { return adb_; }
    const QString& scrcpy() const { return scrcpy_; }
    const QString& serverFile() const { return serverFile_; }
    bool discoverDevices() const { return discovery_ != nullptr; }
    // The place the tools in use come from: until the first check, the first
    // place that has all three files.
    ToolsPlace::Kind place() const { return place_; }

    // The private server's port while one was launched, and its process.
    std::optional<quint16> port() const { return port_; }
    const ChildProcess* server() const { return server_.get(); }
    bool isStartingUp() const { return static_cast<bool>(startup_); }

    Environment environment(quint16 port) const;

    // Returns once the private server runs and answers, starting it when
    // needed: it has 4 s to answer. It is probed with `adb devices` at once,
    // then whenever its port accepts a connection (checked every 5 ms, which
    // costs no process), at most every 100 ms while it accepts but fails the
    // probe. One that ends
    // meanwhile (its port taken first by another process) is started once
    // more on a fresh port. Concurrent callers share one start-up; a caller
    // that is cancelled stops waiting without stopping it. Fails with
    // MirrorError::toolsMissing or MirrorError::adbUnavailable (also for the
    // callers waiting when `stop` ends the start-up).
    Task<void> ensureServer();

    // Runs adb with `arguments` against the private server. Does not start the
    // server: fails with MirrorError::adbUnavailable when none runs; otherwise
    // as CommandExecution::run. After a time-out the server is probed as at
    // start-up; one that does not answer within 1 s is ended, so the next
    // `ensureServer` starts a fresh one.
    Task<CommandResult> command(QStringList arguments, std::optional<QString> input,
                                std::chrono::milliseconds timeout);

    // The normalised numeric address in `text`, or none (validatedAddress).
    static std::optional<QString> address(const QString& text);

    // The tool layer, as ToolLayer says; `services` starts discovery.
    Task<QList<WirelessDevice>> devices() override;
    Task<QList<WirelessService>> services() override;
    void resetDiscovery() override;
    Task<std::optional<QString>> address(WirelessDevice device) override;
    Task<std::optional<QString>> property(QString name, WirelessDevice device) override;
    Task<bool> isResponsive(WirelessDevice device) override;
    Task<std::optional<QString>> pair(QString address, QString code) override;
    Task<std::optional<QString>> pairWithQRCode(QString address, QString password) override;
    Task<void> connect(QString address,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15)) override;
    Task<void> reconnect(WirelessDevice device) override;
    Task<bool> openKeyboardSettings(WirelessDevice device) override;
    // Checks the application folder's tools and, unless they allow
    // everything, the user's folder's too, and from then on uses the place
    // that allows more (the application folder on a tie). Changing place
    // stops the private server: the next command starts the new place's.
    Task<ToolsReport> checkTools() override;
    std::unique_ptr<MirrorProcess> startMirror(const WirelessDevice& device,
                                               const QStringList& options,
                                               std::function<void(MirrorExit)> finished) override;
    void stop() override;

protected:
    // The loopback port the next server is started on (a seam for the tests).
    virtual std::optional<quint16> choosePort();

private:
    bool serverRunning() const { return port_ && server_ && server_->isRunning(); }
    // `command` for the operations that never fail: any failure but
    // cancellation gives none.
    Task<std::optional<CommandResult>> commandOrNone(QStringList arguments,
                                                     std::chrono::milliseconds timeout);
    // Starts the server on a port from `choosePort`; MirrorError::adbUnavailable.
    void launchServer();
    Task<void> waitForStartup();
    // The start-up probe: "adb devices" answered with status 0 within 1 s.
    Task<bool> serverAnswers();
    // Ends `server` when it is still the current one and fails the probe.
    Task<void> replaceIfSilent(std::shared_ptr<ChildProcess> server);
    Task<void> startUp();
    void startupFinished(const Outcome<void>& outcome);
    static bool isExecutableFile(const QString& path);
    static bool isReadableFile(const QString& path);
    void requireTools() const;
    Task<std::optional<QString>> submitPairing(QString address, QString code);
    Task<ToolProbe> probe(QString tool, QString argument,
                          std::optional<ToolVersion> (*version)(const QString&));
    Task<ToolsReport> check(ToolsPlace place);
    void use(const ToolsPlace& place);
    static bool hasAllFiles(const ToolsPlace& place);

    ToolsPlace application_;
    ToolsPlace user_;
    AppInstallation installation_;
    ToolsPlace::Kind place_ = ToolsPlace::Kind::application;
    QString adb_;
    QString scrcpy_;
    QString serverFile_;
    BonjourDiscovery* discovery_;
    Clock& clock_;
    Environment inherited_;
    std::shared_ptr<ChildProcess> server_;
    Operation<void> startup_;
    std::optional<quint16> port_;
    // Whether the log has said once that this session's mirror cannot be placed.
    bool unplaceableLogged_ = false;
};

} // namespace lumatra
