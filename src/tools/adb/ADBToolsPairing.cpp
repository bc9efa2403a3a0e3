// ADBTools: pairing, connecting, reconnecting and the keyboard settings.

#include "ADBTools.h"

#include "ConnectOutput.h"
#include "KeyboardSettingsOutput.h"
#include "MirrorError.h"
#include "PairingOutput.h"
#include "PairingQRCode.h"
#include "async/Cancelled.h"
#include "discovery/AddressRule.h"
#include "tools/process/CommandFailure.h"
#include "tools/process/TcpReach.h"
#include "tools/process/ToolLog.h"

#include <algorithm>

namespace lumatra {

using namespace std::chrono_literals;

namespace {

// How long the pairing port has to accept a connection before a refused
// pairing is taken for an unreachable phone: a phone on the same network
// answers in well under a second.
constexpr auto reachLimit = 2s;

// What reaches adb is checked here too, whoever calls: an address that is not
// numeric could be taken for an option, a code with a line break would feed
// adb more than one line.
QString checkedAddress(const QString& address)
{
    const auto target = validatedAddress(address);
    if (!target)
        throw MirrorError(MirrorError::invalidAddress);
    return *target;
}

bool isPairingCode(const QString& code)
{
    return code.size() == 6 &&
           std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

Task<std::optional<QString>> ADBTools::pair(QString address, QString code)
{
    address = checkedAddress(address);
    if (!isPairingCode(code))
        throw MirrorError(MirrorError::invalidCode);
    co_return co_await submitPairing(std::move(address), std::move(code));
}

Task<std::optional<QString>> ADBTools::pairWithQRCode(QString address, QString password)
{
    address = checkedAddress(address);
    if (!PairingQRCode::isSafePassword(password))
        throw MirrorError(MirrorError::invalidCode);
    co_return co_await submitPairing(std::move(address), std::move(password));
}

Task<std::optional<QString>> ADBTools::submitPairing(QString address, QString code)
{
    co_await ensureServer();
    const std::shared_ptr<ChildProcess> server = server_;
    qCInfo(lcTools, "Submitting wireless pairing request to port %hu", pairingPort(address));
    CommandResult result;
    try {
        const QStringList arguments{QStringLiteral("pair"), address};
        result = co_await command(arguments, code + u'\n', 15s);
    } catch (const CommandFailure& failure) {
        if (failure.value() == CommandFailure::timedOut)
            throw MirrorError(MirrorError::pairingTimedOut);
        throw;
    }
    const PairingVerdict verdict = pairingVerdict(result, server && server->isRunning());
    if (verdict.unlessUnreachable) {
        const bool reached = co_await acceptsTcp(address, reachLimit, clock_);
        if (!reached)
            throw MirrorError(MirrorError::pairingUnreachable);
    }
    if (verdict.failure)
        throw *verdict.failure;
    co_return verdict.guid;
}

Task<void> ADBTools::connect(QString address, std::chrono::milliseconds timeout)
{
    address = checkedAddress(address);
    co_await ensureServer();
    const QStringList arguments{QStringLiteral("connect"), address};
    const CommandResult result = co_await command(arguments, std::nullopt, timeout);
    if (!connectSucceeded(result))
        throw MirrorError(MirrorError::connectFailed);
}

Task<void> ADBTools::reconnect(WirelessDevice device)
{
    // adb's own "reconnect" removes a network transport for good (29 and 34
    // alike). A phone that is away is left to the server, which retries its
    // offline transport by itself; one that takes connections is dropped and
    // connected again (the server's connect carries on past our time-out and
    // lists a frozen phone once it thaws).
    if (const auto address = validatedAddress(device.transport)) {
        const bool reachable = co_await acceptsTcp(*address, 1s, clock_);
        if (!reachable)
            co_return;
        const QStringList drop{QStringLiteral("disconnect"), device.transport};
        co_await commandOrNone(drop, 4s);
        const QStringList again{QStringLiteral("connect"), *address};
        co_await commandOrNone(again, 3s);
        co_return;
    }
    const QStringList arguments{QStringLiteral("-s"), device.transport,
                                QStringLiteral("reconnect")};
    co_await commandOrNone(arguments, 4s);
}

Task<bool> ADBTools::openKeyboardSettings(WirelessDevice device)
{
    const QStringList arguments{
        QStringLiteral("-s"), device.transport,        QStringLiteral("shell"),
        QStringLiteral("am"), QStringLiteral("start"), QStringLiteral("-W"),
        QStringLiteral("-a"), QStringLiteral("android.settings.INPUT_METHOD_SETTINGS")};
    const auto result = co_await commandOrNone(arguments, 8s);
    co_return result && keyboardSettingsOpened(*result);
}

} // namespace lumatra
