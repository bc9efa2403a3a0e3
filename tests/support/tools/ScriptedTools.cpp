#include "ScriptedTools.h"

#include "discovery/AddressRule.h"
#include "tools/process/ToolEnvironment.h"

#include <algorithm>

namespace lumatra::testing {

ScriptedTools::ScriptedTools(Clock& clock) : clock_(clock) {}

void ScriptedTools::record(const QString& name, const QStringList& arguments)
{
    calls.push_back({name, arguments, clock_.now()});
    if (onCall)
        onCall(calls.last());
}

Task<void> ScriptedTools::answer(QString name, QStringList arguments)
{
    record(name, arguments);
    if (const auto delay = latency.value(name); delay > Clock::Duration::zero())
        co_await clock_.sleep(delay);
    if (const auto failure = failures.value(name))
        std::rethrow_exception(failure);
}

Task<bool> ScriptedTools::isResponsive(WirelessDevice device)
{
    const QStringList arguments{device.transport};
    co_await answer(QStringLiteral("isResponsive"), arguments);
    co_return !unresponsive.contains(device.transport);
}

void ScriptedTools::stop()
{
    record(QStringLiteral("stop"), {});
    ++stopCalls;
}

Task<QList<WirelessDevice>> ScriptedTools::devices()
{
    co_await answer(QStringLiteral("devices"), QStringList());
    co_return listed;
}

Task<QList<WirelessService>> ScriptedTools::services()
{
    co_await answer(QStringLiteral("services"), QStringList());
    co_return announced;
}

void ScriptedTools::resetDiscovery()
{
    record(QStringLiteral("resetDiscovery"), {});
    ++resetDiscoveryCalls;
}

Task<std::optional<QString>> ScriptedTools::address(WirelessDevice device)
{
    const QStringList arguments{device.transport};
    co_await answer(QStringLiteral("address"), arguments);
    if (auto numeric = validatedAddress(device.transport))
        co_return numeric;
    const auto found = addresses.constFind(device.transport);
    co_return found == addresses.cend() ? std::nullopt : std::optional<QString>(*found);
}

Task<std::optional<QString>> ScriptedTools::property(QString name, WirelessDevice device)
{
    const QStringList arguments{device.transport, name};
    co_await answer(QStringLiteral("property"), arguments);
    const auto values = properties.value(device.transport);
    const auto found = values.constFind(name);
    co_return found == values.cend() ? std::nullopt : std::optional<QString>(*found);
}

Task<std::optional<QString>> ScriptedTools::pair(QString address, QString code)
{
    const QStringList arguments{address, code};
    co_return co_await pairing(QStringLiteral("pair"), arguments);
}

Task<std::optional<QString>> ScriptedTools::pairWithQRCode(QString address, QString password)
{
    const QStringList arguments{address, password};
    co_return co_await pairing(QStringLiteral("pairWithQRCode"), arguments);
}

Task<std::optional<QString>> ScriptedTools::pairing(QString name, QStringList arguments)
{
    co_await answer(name, arguments);
    if (pairResults.isEmpty())
        throw MirrorError(MirrorError::pairingFailed);
    const PairResult result = pairResults.takeFirst();
    if (result.failure)
        throw *result.failure;
    co_return result.guid;
}

Task<void> ScriptedTools::connect(QString address, std::chrono::milliseconds timeout)
{
    // Recorded in whole seconds, as the controller chooses them.
    const QStringList arguments{
        address, QString::number(std::chrono::duration_cast<std::chrono::seconds>(timeout).count())};
    co_await answer(QStringLiteral("connect"), arguments);
    const auto found = reachable.constFind(address);
    if (found == reachable.cend())
        throw MirrorError(MirrorError::connectFailed);
    const bool known = std::any_of(listed.begin(), listed.end(), [&](const WirelessDevice& d) {
        return d.transport == found->transport;
    });
    if (!known)
        listed.append(*found);
}

Task<void> ScriptedTools::reconnect(WirelessDevice device)
{
    const QStringList arguments{device.transport};
    co_await answer(QStringLiteral("reconnect"), arguments);
}

Task<bool> ScriptedTools::openKeyboardSettings(WirelessDevice device)
{
    const QStringList arguments{device.transport};
    co_await answer(QStringLiteral("openKeyboardSettings"), arguments);
    co_return keyboardSettingsOpened;
}

std::unique_ptr<MirrorProcess> ScriptedTools::startMirror(const WirelessDevice& device,
                                                          const QStringList& options,
                                                          std::function<void(MirrorExit)> finished)
{
    record(QStringLiteral("startMirror"), QStringList{device.transport, device.name});
    if (startMirrorFailure)
        throw *startMirrorFailure;
    launches.push_back({device, options, std::move(finished)});
    const QStringList arguments{QStringLiteral("3600")};
    return std::make_unique<MirrorProcess>(QStringLiteral("/bin/sleep"), arguments,
                                           toolEnvironment({}, 1, true), [](MirrorExit) {});
}

void ScriptedTools::endLastMirror(int code, const QByteArray& errorOutput)
{
    launches.last().finished(MirrorExit(code, errorOutput));
}

QList<ScriptedTools::Call> ScriptedTools::callsTo(const QString& name) const
{
    QList<Call> found;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                 [&](const Call& call) { return call.name == name; });
    return found;
}

void ScriptedTools::setIdentity(const QString& transport, std::optional<QString> serial,
                                std::optional<QString> model)
{
    auto& values = properties[transport];
    values.remove(QStringLiteral("ro.serialno"));
    values.remove(QStringLiteral("ro.product.model"));
    if (serial)
        values.insert(QStringLiteral("ro.serialno"), *serial);
    if (model)
        values.insert(QStringLiteral("ro.product.model"), *model);
}

void ScriptedTools::listPhone(const WirelessDevice& device, std::optional<QString> serial,
                              std::optional<QString> model)
{
    listed.append(device);
    setIdentity(device.transport, std::move(serial), std::move(model));
}

} // namespace lumatra::testing
