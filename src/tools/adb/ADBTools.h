#pragma once

#include "WirelessDevice.h"
#include "async/Clock.h"
#include "async/Operation.h"
#include "async/Task.h"
#include "discovery/BonjourDiscovery.h"
#include "discovery/WirelessService.h"
#include "displays/SecondaryDisplay.h"
#include "tools/check/ToolsReport.h"
#include "tools/mirror/MirrorProcess.h"
#include "tools/mirror/MirroringOptions.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/CommandResult.h"
#include "tools/process/Environment.h"
#include "tools/process/ToolEnvironment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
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
// The operations the controller uses are virtual, so its tests can script them.
class ADBTools {
public:
    // `folder` is the application folder (the parent of the directory that
    // holds the lumatra executable). `inherited` is the environment the tools'
    // environment is built from. `displays` tells the attached displays and
    // the pointer when a mirror window is placed.
    explicit ADBTools(QString folder = defaultFolder(), bool discoverDevices = true,
                      Clock& clock = Clock::system(), Environment inherited = processEnvironment(),
                      std::function<DisplayLayout()> displays = &SecondaryDisplay::current);
    virtual ~ADBTools();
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
    // needed: it has 4 s to answer, probed every 100 ms; one that ends
    // meanwhile (its port taken first by another process) is started once
    // more on a fresh port. Concurrent callers share one start-up; a caller
    // that is cancelled stops waiting without stopping it. Fails with
    // MirrorError::toolsMissing or MirrorError::adbUnavailable (also for the
    // callers waiting when `stop` ends the start-up).
    virtual Task<void> ensureServer();

    // Runs adb with `arguments` against the private server. Does not start the
    // server: fails with MirrorError::adbUnavailable when none runs; otherwise
    // as CommandExecution::run.
    Task<CommandResult> command(QStringList arguments, std::optional<QString> input,
                                std::chrono::milliseconds timeout);

    // True when the phone answers a trivial shell command. Never fails.
    virtual Task<bool> isResponsive(WirelessDevice device);

    // Stops discovery and the private server. Harmless when nothing runs.
    virtual void stop();

    // Devices, wireless services, pairing and connection.
    //
    // `devices`, `services`, `pair` and `connect` start the private server
    // when needed and pass its failures through (MirrorError::toolsMissing,
    // MirrorError::adbUnavailable), as they do CommandFailure::timedOut,
    // Cancelled and LaunchError from the command. The others never start it.
    // Operations said never to fail let only Cancelled through.

    // The normalised numeric address in `text`, or none (validatedAddress).
    static std::optional<QString> address(const QString& text);
    // The usable network devices the server is connected to, in adb's order.
    // MirrorError::adbUnavailable when the list exits non-zero.
    virtual Task<QList<WirelessDevice>> devices();
    // adb's announced services merged with Bonjour's (adb first); Bonjour's
    // alone when adb cannot list them. Starts Bonjour when discovering.
    virtual Task<QList<WirelessService>> services();
    // Forgets what Bonjour found; the next `services` browses afresh.
    virtual void resetDiscovery();
    // The device's network address: its transport when numeric, else its
    // connect service's address. Never fails.
    virtual Task<std::optional<QString>> address(WirelessDevice device);
    // A system property of the phone ("ro.serialno"); none when empty,
    // "unknown" or unreadable. Never fails.
    virtual Task<std::optional<QString>> property(QString name, WirelessDevice device);

    // Pairs with the phone at `address`. The code goes to adb on its standard
    // input only, never into arguments or the log. Returns the identifier adb
    // reported, or none. Fails with MirrorError::pairingTimedOut after 15 s,
    // MirrorError::adbUnavailable when the server died meanwhile, or
    // pairingUnreachable, pairingIncompleteReply, pairingInterrupted,
    // pairingFailed as adb's answer says; CommandFailure::inputPipe passes.
    virtual Task<std::optional<QString>> pair(QString address, QString code);
    // `pair` with the password of a scanned PairingQRCode in place of the
    // six digits; the password must be PairingQRCode::isSafePassword, else
    // MirrorError::invalidCode. Same secrecy, same failures.
    virtual Task<std::optional<QString>> pairWithQRCode(QString address, QString password);
    // Connects the server to `address`. Fails with MirrorError::connectFailed
    // unless adb says it is connected; a time-out stays CommandFailure::timedOut.
    virtual Task<void> connect(QString address,
                               std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Asks adb to drop and re-establish the device's link. Never fails.
    virtual Task<void> reconnect(WirelessDevice device);
    // Opens the phone's keyboard settings; true when the phone started the
    // screen. Never fails.
    virtual Task<bool> openKeyboardSettings(WirelessDevice device);

    // Tools check.
    //
    // Runs "adb version" and "scrcpy --version" (5 s each; neither needs the
    // private server) and looks for the server file: what is there, what runs
    // and what its version allows. Never fails but for Cancelled. The latest
    // report is kept: a launch leaves out options the scrcpy does not know.
    virtual Task<ToolsReport> checkTools();

    // Mirror launch.
    //
    // Starts scrcpy for `device` against the private server, with the option
    // words of `options`. With `preferExternalDisplay` the window goes to the
    // external display it was on last while that one is still attached,
    // otherwise to the preferred one, and that display is remembered. The
    // caller owns the result: `finished` reports every end of the program
    // (see MirrorProcess), and destroying it ends the program. Fails with
    // MirrorError::adbUnavailable (no private server running),
    // MirrorError::secondaryDisplayUnavailable (none attached; nothing is
    // launched) or MirrorError::mirrorFailed (scrcpy cannot be started).
    virtual std::unique_ptr<MirrorProcess> startMirror(const WirelessDevice& device,
                                                       const MirroringOptions& options,
                                                       std::function<void(MirrorExit)> finished);
    // Whether the display the last mirror was placed on is still attached as
    // an external display; false before any such launch.
    virtual bool mirrorDisplayStillAvailable() const;
    std::optional<quint32> lastExternalDisplay() const { return lastExternalDisplay_; }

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
    Task<void> startUp();
    void startupFinished(const Outcome<void>& outcome);
    static bool isExecutableFile(const QString& path);
    static bool isReadableFile(const QString& path);
    void requireTools() const;
    Task<std::optional<QString>> submitPairing(QString address, QString code);
    Task<ToolProbe> probe(QString tool, QString argument,
                          std::optional<ToolVersion> (*version)(const QString&));

    QString adb_;
    QString scrcpy_;
    QString serverFile_;
    bool discoverDevices_;
    Clock& clock_;
    BonjourDiscovery bonjour_;
    Environment inherited_;
    std::shared_ptr<ChildProcess> server_;
    Operation<void> startup_;
    std::optional<quint16> port_;
    std::optional<quint32> lastExternalDisplay_;
    std::optional<ToolsReport> lastToolsReport_;
    std::function<DisplayLayout()> displays_;
};

} // namespace lumatra
