#include "MirrorSession.h"

#include "ControllerLog.h"
#include "async/Cancelled.h"
#include "discovery/ServiceNaming.h"
#include "displays/SecondaryDisplay.h"
#include "tools/adb/PhoneName.h"
#include "tools/mirror/MirrorWindowPlacement.h"

#include <QPointer>

#include <utility>

namespace lumatra {

using namespace std::chrono_literals;

namespace {

const QString serialProperty = QStringLiteral("ro.serialno");
const QString modelProperty = QStringLiteral("ro.product.model");

} // namespace

MirrorSession::MirrorSession(Setup setup)
    : tools_(setup.tools)
    , clock_(setup.clock)
    , state_(setup.state)
    , preferences_(setup.preferences)
    , store_(setup.store)
    , displays_(std::move(setup.displays))
    , ended_(std::move(setup.ended))
    , mirrorID_(QUuid::createUuid())
{
}

MirrorSession::~MirrorSession()
{
    std::exchange(keyboardSettings_, {}).reset();
}

MirrorSession::Next MirrorSession::next(const MirrorExit& exit, bool shortLived,
                                        bool retryAfterPairing, bool fastWindow,
                                        int shortLivedBefore)
{
    if (exit.code == 0)
        return Next::close;
    if (retryAfterPairing && shortLived && exit.code == 1 &&
        exit.reason == QLatin1String(MirrorExit::adb))
        return Next::retryFirstMirror;
    // A phone that answers but whose mirror dies at once every time (its
    // server cannot start) would otherwise be relaunched for ever.
    if (shortLived && shortLivedBefore + 1 >= shortLivedLimit)
        return Next::fail;
    // A mirror that dies at once leaves the running fast-retry window as it
    // is, so a phone that drops every new mirror cannot extend it.
    if (exit.reason == QLatin1String(MirrorExit::disconnected))
        return shortLived ? Next::recover : Next::recoverAnew;
    if (shortLived && exit.reason == QLatin1String(MirrorExit::adb) && fastWindow)
        return Next::recover;
    return Next::fail;
}

Task<void> MirrorSession::open(WirelessDevice device, std::optional<QString> pairedGUID,
                               bool reopening, bool retryAfterPairing,
                               std::optional<QString> knownSerial)
{
    std::optional<QString> serial = std::move(knownSerial);
    if (!serial)
        serial = co_await tools_.property(serialProperty, device);
    const std::optional<QString> newGUID =
        pairedGUID ? std::optional<QString>(canonical(*pairedGUID)) : connectionGUID(device.transport);
    const RememberedPhone stored = store_.phone();
    const std::optional<QString> remembered = stored.connectionIdentifier();
    if (reopening && stored.identity && serial && *stored.identity != *serial)
        throw MirrorError(MirrorError::wrongDevice);

    const bool sameTransport =
        stored.transport && canonical(*stored.transport) == canonical(device.transport);
    bool sameDevice = reopening;
    if (!reopening)
        sameDevice = newGUID && remembered ? *newGUID == *remembered : !newGUID && sameTransport;
    bool keepGUID = reopening;
    if (!reopening)
        keepGUID = serial ? stored.identity == serial : sameDevice;

    const std::optional<QString> model = co_await tools_.property(modelProperty, device);
    // The phone says what it is called: shown, and stored, only as display text.
    const QString name = PhoneName::firstShown({model.value_or(QString()), device.name, device.transport});
    const std::optional<QString> address = co_await tools_.address(device);
    co_await throwIfCancelled();

    state_.recoveryDeadline.reset();
    shortLivedEnds_ = 0;
    launch(WirelessDevice{device.transport, name}, retryAfterPairing);

    RememberedPhone next;
    next.transport = device.transport;
    next.identity = serial ? serial : sameDevice ? stored.identity : std::nullopt;
    next.guid = newGUID ? newGUID : keepGUID ? remembered : std::nullopt;
    next.model = name;
    next.address = address;
    store_.write(next);
}

void MirrorSession::launch(const WirelessDevice& device, bool retryAfterPairing)
{
    const QUuid token = QUuid::createUuid();
    const Clock::TimePoint startedAt = clock_.now();
    const MirroringOptions options = preferences_.mirroringOptions();
    // An older scrcpy would refuse the whole launch for the keyboard mode
    // option; it types as "sdk" does anyway.
    QStringList words = options.arguments(state_.physicalKeyboardAvailable());
    std::optional<DisplayRecord> display;
    if (options.preferExternalDisplay) {
        display = MirrorWindowPlacement::display(displays_(), lastExternalDisplay_);
        if (!display)
            throw MirrorError(MirrorError::secondaryDisplayUnavailable);
        words << MirrorWindowPlacement::arguments(*display);
    }
    // Reports go through the event loop one at a time, in arrival order.
    QPointer<QObject> receiver(&reports_);
    auto process = tools_.startMirror(device, words, [=, this](const MirrorExit& exit) {
        if (receiver)
            QMetaObject::invokeMethod(
                receiver, [=, this] { exited(token, exit, startedAt, retryAfterPairing); },
                Qt::QueuedConnection);
    });
    // Only a window that was really placed there is one to return to.
    if (display)
        lastExternalDisplay_ = display->number;

    mirror_ = std::move(process);
    mirrorID_ = token;
    state_.setWantsMirror(true);
    activeDevice_ = device;
    state_.setDeviceName(device.name);
    state_.setMirroring(true);
    state_.setLastMirrorExit(std::nullopt);
    state_.setStatus(MirrorStatus::mirroring);
    qCInfo(lcController, "Started bundled scrcpy");
}

void MirrorSession::stop()
{
    // A fresh token makes the exit report of the process being stopped stale.
    mirrorID_ = QUuid::createUuid();
    // Dropping the handle asks the process to end (and reaps it); the report
    // of that end would be stale anyway.
    mirror_.reset();
    activeDevice_.reset();
    state_.setMirroring(false);
}

void MirrorSession::exited(QUuid token, const MirrorExit& result, Clock::TimePoint startedAt,
                           bool retryAfterPairing)
{
    if (token != mirrorID_)
        return;
    mirror_.reset();
    activeDevice_.reset();
    state_.setMirroring(false);
    if (result.code != 0) {
        state_.setLastMirrorExit(result);
        if (result.signal)
            qCInfo(lcController, "Mirror process ended by signal %d, %s", *result.signal,
                   qUtf8Printable(result.reason));
        else
            qCInfo(lcController, "Mirror process exited: %d, %s", result.code,
                   qUtf8Printable(result.reason));
    }
    const bool shortLived = clock_.now() - startedAt < 5s;
    const int before = std::exchange(shortLivedEnds_, shortLived ? shortLivedEnds_ + 1 : 0);
    ended_(next(result, shortLived, retryAfterPairing, state_.recoveryDeadline.has_value(),
                before));
}

void MirrorSession::openKeyboardSettings()
{
    if (!state_.mirroring() || !activeDevice_)
        return;
    // A request still under way for an earlier press makes way for this one.
    keyboardSettings_.retire();
    keyboardSettings_ = Operation<void>::start(requestKeyboardSettings(mirrorID_, *activeDevice_));
}

Task<void> MirrorSession::requestKeyboardSettings(QUuid token, WirelessDevice device)
{
    const bool opened = co_await tools_.openKeyboardSettings(device);
    // The answer belongs to the mirror it was asked for.
    if (mirrorID_ != token || !state_.mirroring())
        co_return;
    state_.setStatus(opened ? MirrorStatus::mirroring : MirrorStatus::keyboardSettingsFailed);
}

bool MirrorSession::externalDisplayAttached() const
{
    return !SecondaryDisplay::screens(displays_().displays).isEmpty();
}

bool MirrorSession::mirrorDisplayStillAvailable() const
{
    if (!lastExternalDisplay_)
        return false;
    for (const auto& screen : SecondaryDisplay::screens(displays_().displays)) {
        if (screen.number == *lastExternalDisplay_)
            return true;
    }
    return false;
}

} // namespace lumatra
