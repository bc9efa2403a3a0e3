// ADBTools: pairing, connecting, reconnecting and the keyboard settings.

#include "ADBTools.h"

#include "CommandFailure.h"
#include "ConnectOutput.h"
#include "ConnectionLog.h"
#include "KeyboardSettingsOutput.h"
#include "MirrorError.h"
#include "PairingOutput.h"
#include "async/Cancelled.h"

#include <sys/wait.h>

namespace lumatra {

namespace {

// The server's exit may still be waiting in the event loop when adb's answer
// arrives (the client notices the dead server first), so ask the system too.
// WNOWAIT leaves the child to its owner, which has not reaped it yet.
bool hasEnded(const ChildProcess& process)
{
    if (!process.isRunning())
        return true;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(process.pid()), &info,
                    WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
}

} // namespace

Task<std::optional<QString>> ADBTools::pair(QString address, QString code)
{
    co_await ensureServer();
    const std::shared_ptr<ChildProcess> server = server_;
    qCInfo(lcConnection, "Submitting wireless pairing request to port %hu", pairingPort(address));
    CommandResult result;
    try {
        const QStringList arguments{QStringLiteral("pair"), address};
        result = co_await command(arguments, code + u'\n', 15);
    } catch (const CommandFailure& failure) {
        if (failure.value() == CommandFailure::timedOut)
            throw MirrorError(MirrorError::pairingTimedOut);
        throw;
    }
    const PairingVerdict verdict = pairingVerdict(result, server && !hasEnded(*server));
    if (verdict.failure)
        throw *verdict.failure;
    co_return verdict.guid;
}

Task<void> ADBTools::connect(QString address, int timeout)
{
    co_await ensureServer();
    const QStringList arguments{QStringLiteral("connect"), address};
    const CommandResult result = co_await command(arguments, std::nullopt, timeout);
    if (!connectSucceeded(result))
        throw MirrorError(MirrorError::connectFailed);
}

Task<void> ADBTools::reconnect(WirelessDevice device)
{
    try {
        const QStringList arguments{QStringLiteral("-s"), device.transport,
                                    QStringLiteral("reconnect")};
        co_await command(arguments, std::nullopt, 4);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
    }
}

Task<bool> ADBTools::openKeyboardSettings(WirelessDevice device)
{
    try {
        const QStringList arguments{
            QStringLiteral("-s"),    device.transport,     QStringLiteral("shell"),
            QStringLiteral("am"),    QStringLiteral("start"), QStringLiteral("-W"),
            QStringLiteral("-a"),    QStringLiteral("android.settings.INPUT_METHOD_SETTINGS")};
        const CommandResult result = co_await command(arguments, std::nullopt, 8);
        co_return keyboardSettingsOpened(result);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return false;
    }
}

} // namespace lumatra
