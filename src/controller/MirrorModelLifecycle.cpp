/*
 * Runs the mirror process from user request to exit. A toggle either closes everything or opens
 * the remembered phone, and launch() starts the process and stores its handle together with a
 * token. The exit report returns through the event loop to mirrorExited(), which drops it if the
 * token is no longer current and otherwise closes, retries, recovers or reports an error.
 * wantsMirror_ outlives a single process and is what permits a recovery.
 */
#include "MirrorModel.h"

#include "ControllerLog.h"

#include <QPointer>

namespace lumatra {

using namespace std::chrono_literals;

void MirrorModel::requestMirror(const std::function<void()>& showConnection)
{
    if (deviceName_ || mirroring_ || busy_)
        toggleMirror();
    else
        showConnection();
}

// wantsMirror_ counts as open too: a recovery in its slow phase has neither mirroring_ nor busy_
// set, and a toggle must end it.
void MirrorModel::toggleMirror()
{
    if (wantsMirror_ || mirroring_ || busy_)
        closeMirror();
    else
        openRemembered();
}

void MirrorModel::closeMirror()
{
    setWantsMirror(false);
    recoveryDeadline_.reset();
    cancelOperation();
    healthCheck_.cancel();
    stopMirror();
    setBusy(false);
    setStatus(idleStatus());
}

// Leaves wantsMirror_ alone, so suspendMirror() can stop the process and still have it resumed
// later.
void MirrorModel::stopMirror()
{
    // A fresh token makes the exit report of the process being stopped stale.
    mirrorID_ = QUuid::createUuid();
    // Dropping the handle asks the process to end (and reaps it); the report
    // of that end would be stale anyway.
    mirror_.reset();
    activeDevice_.reset();
    setMirroring(false);
}

void MirrorModel::launch(const WirelessDevice& device, bool retryAfterPairing)
{
    const QUuid token = QUuid::createUuid();
    const Clock::TimePoint startedAt = clock_.now();
    const MirroringOptions options{preferExternalDisplay_, usePhysicalKeyboard_, forwardAudio_,
                                   turnPhoneScreenOff_, alwaysOnTop_};
    // Reports go through the event loop one at a time, in arrival order, and
    // are dropped with the controller.
    QPointer<MirrorModel> self(this);
    auto process = tools_->startMirror(device, options, [=](const MirrorExit& exit) {
        if (self)
            QMetaObject::invokeMethod(
                self, [=] { self->mirrorExited(token, exit, startedAt, retryAfterPairing); },
                Qt::QueuedConnection);
    });

    mirror_ = std::move(process);
    // The exit report is queued, so even a process that ends at once is handled after this token
    // is in place.
    mirrorID_ = token;
    setWantsMirror(true);
    activeDevice_ = device;
    setDeviceName(device.name);
    setMirroring(true);
    setLastMirrorExit(std::nullopt);
    setStatus(MirrorStatus::mirroring);
    qCInfo(lcController, "Started bundled scrcpy");
}

// Example: code 1 with reason adb after 3 s is retried once if the mirror followed a pairing.
// Without that flag it goes to recover() while a recovery deadline is set, and otherwise ends as
// mirrorFailed.
void MirrorModel::mirrorExited(QUuid token, const MirrorExit& result, Clock::TimePoint startedAt,
                               bool retryAfterPairing)
{
    if (token != mirrorID_)
        return;
    mirror_.reset();
    activeDevice_.reset();
    // Has to precede the branches below, because perform() and recover() return at once while
    // mirroring_ is set.
    setMirroring(false);
    if (result.code != 0) {
        setLastMirrorExit(result);
        if (result.signal)
            qCInfo(lcController, "Mirror process ended by signal %d, %s", *result.signal,
                   qUtf8Printable(result.reason));
        else
            qCInfo(lcController, "Mirror process exited: %d, %s", result.code,
                   qUtf8Printable(result.reason));
    }
    const bool shortLived = clock_.now() - startedAt < 5s;

    if (result.code == 0) {
        closeMirror();
    } else if (retryAfterPairing && shortLived && result.code == 1 &&
               result.reason == QLatin1String(MirrorExit::adb)) {
        qCInfo(lcController, "Retrying first mirror after ADB startup failure");
        perform(MirrorStatus::reconnecting, [this] { return retryFirstMirror(); });
    } else if (result.reason == QLatin1String(MirrorExit::disconnected)) {
        // A mirror that dies at once leaves the running fast-retry window as
        // it is, so a phone that drops every new mirror cannot extend it.
        if (!shortLived)
            recoveryDeadline_.reset();
        tools_->resetDiscovery();
        recover();
    } else if (shortLived && result.reason == QLatin1String(MirrorExit::adb) &&
               recoveryDeadline_) {
        tools_->resetDiscovery();
        recover();
    } else {
        finishWithError(MirrorError::mirrorFailed);
    }
}

void MirrorModel::shutdown()
{
    closeMirror();
    tools_->stop();
}

// Has text only after an exit with a non-zero code; the next launch() clears it.
std::optional<QString> MirrorModel::diagnosticText() const
{
    if (!lastMirrorExit_)
        return std::nullopt;
    return QStringLiteral("Lumatra ") + (version_.isEmpty() ? QStringLiteral("\u2014") : version_) +
           u'\n' + text(lastMirrorExit_->reason) + u'\n' +
           text(QStringLiteral("diagnostic.exit_code")) + u' ' +
           QString::number(lastMirrorExit_->code);
}

void MirrorModel::setShortcutAvailable(bool available)
{
    assign(shortcutAvailable_, available, Property::shortcutAvailable);
    qCInfo(lcController, "Global shortcut registered: %s", available ? "true" : "false");
}

// Changes the status alone. displayChanged() looks for this status to decide whether to resume or
// go back to idle.
void MirrorModel::secondaryDisplayUnavailable()
{
    setStatus(displayError());
}

} // namespace lumatra
