#pragma once

#include "WirelessDevice.h"
#include "async/Task.h"
#include "discovery/WirelessService.h"
#include "tools/check/ToolsReport.h"
#include "tools/mirror/MirrorExit.h"
#include "tools/mirror/MirrorProcess.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumatra {

// What the controller asks of the tools: adb's devices, services, pairing
// and connection, the mirror program, and the tools check. ADBTools runs the
// real ones; the controller's tests script them.
//
// Main thread only. `devices`, `services`, `pair` and `connect` start the
// tools' server when needed and pass its failures through
// (MirrorError::toolsMissing, MirrorError::adbUnavailable), as they do
// CommandFailure::timedOut, Cancelled and LaunchError from the command.
// Operations said never to fail let only Cancelled through.
class ToolLayer {
public:
    virtual ~ToolLayer() = default;

    // The usable network devices the server is connected to, in adb's order.
    // MirrorError::adbUnavailable when the list exits non-zero.
    virtual Task<QList<WirelessDevice>> devices() = 0;
    // adb's announced services merged with discovery's (adb first);
    // discovery's alone when adb cannot list them.
    virtual Task<QList<WirelessService>> services() = 0;
    // Forgets what discovery found; the next `services` browses afresh.
    virtual void resetDiscovery() = 0;
    // The device's network address: its transport when numeric, else its
    // connect service's address. Never fails.
    virtual Task<std::optional<QString>> address(WirelessDevice device) = 0;
    // A system property of the phone ("ro.serialno"); none when empty,
    // "unknown" or unreadable. Never fails.
    virtual Task<std::optional<QString>> property(QString name, WirelessDevice device) = 0;
    // True when the phone answers a trivial shell command. Never fails.
    virtual Task<bool> isResponsive(WirelessDevice device) = 0;

    // Pairs with the phone at `address`. The code goes to adb on its standard
    // input only, never into arguments or the log. Returns the identifier adb
    // reported, or none. Fails with MirrorError::pairingTimedOut after 15 s,
    // MirrorError::adbUnavailable when the server died meanwhile, or
    // pairingUnreachable, pairingIncompleteReply, pairingInterrupted,
    // pairingFailed as adb's answer says (PairingOutput); where adb's answer
    // does not tell a refused code from a phone not reached, a short TCP
    // connect to `address` does. CommandFailure::inputPipe passes.
    virtual Task<std::optional<QString>> pair(QString address, QString code) = 0;
    // `pair` with the password of a scanned PairingQRCode in place of the
    // six digits; the password must be PairingQRCode::isSafePassword, else
    // MirrorError::invalidCode. Same secrecy, same failures.
    virtual Task<std::optional<QString>> pairWithQRCode(QString address, QString password) = 0;
    // Connects the server to `address`. Fails with MirrorError::connectFailed
    // unless adb says it is connected; a time-out stays CommandFailure::timedOut.
    virtual Task<void> connect(QString address,
                               std::chrono::milliseconds timeout = std::chrono::seconds(15)) = 0;
    // Drops and re-establishes the device's link (a network transport is
    // disconnected and connected again, so it stays listed once the phone
    // answers). Never fails.
    virtual Task<void> reconnect(WirelessDevice device) = 0;
    // Opens the phone's keyboard settings; true when the phone started the
    // screen. Never fails.
    virtual Task<bool> openKeyboardSettings(WirelessDevice device) = 0;

    // Runs "adb version" and "scrcpy --version" (5 s each; neither needs the
    // server) and looks for the server file: what is there, what runs and
    // what its version allows. Never fails but for Cancelled.
    virtual Task<ToolsReport> checkTools() = 0;

    // Starts scrcpy for `device` against the server, with the option words
    // `options` (the mirroring options and the window's place, as the caller
    // chose them). The caller owns the result: `finished` reports every end
    // of the program (see MirrorProcess), and destroying it ends the program.
    // Fails with MirrorError::adbUnavailable (no server running) or
    // MirrorError::mirrorFailed (scrcpy cannot be started).
    virtual std::unique_ptr<MirrorProcess>
    startMirror(const WirelessDevice& device, const QStringList& options,
                std::function<void(MirrorExit)> finished) = 0;

    // Stops discovery and the server. Harmless when nothing runs.
    virtual void stop() = 0;
};

} // namespace lumatra
