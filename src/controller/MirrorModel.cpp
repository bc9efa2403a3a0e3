#include "MirrorModel.h"

#include "ControllerLog.h"
#include "MirrorPresentation.h"
#include "Version.h"
#include "controller/text/ToolsReportText.h"
#include "discovery/BonjourDiscovery.h"
#include "displays/SecondaryDisplay.h"
#include "tools/adb/ADBTools.h"
#include "tools/process/ToolEnvironment.h"

#include <QStandardPaths>

namespace lumatra {

namespace {

// $XDG_CONFIG_HOME/Lumatra/Lumatra.conf, in INI format. Named in full: Qt's
// own user path for the INI format would end in ".ini".
QString userSettings()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder + QStringLiteral("/Lumatra/Lumatra.conf");
}

const MirrorStatus displayError = MirrorError(MirrorError::secondaryDisplayUnavailable);

} // namespace

MirrorModel::MirrorModel() : MirrorModel(Setup{}) {}

MirrorModel::MirrorModel(Setup setup)
    : state_([this](Property property) {
        if (property == Property::mirroring && state_.mirroring())
            tell(notices_.mirrorStarted(shownName()));
        emit changed(property);
    })
    , settings_(std::make_unique<SettingsFile>(setup.settingsPath.value_or(userSettings())))
    , texts_(setup.bundle ? *setup.bundle : ResourceBundle::main())
    , clock_(*setup.clock)
    , version_(setup.version.value_or(QStringLiteral(LUMATRA_VERSION)))
    , preferences_(*settings_, setup.systemLanguages ? *setup.systemLanguages
                                                     : texts_.bundle().languages)
    , store_(*settings_)
    , discovery_(setup.tools ? nullptr : std::make_unique<BonjourDiscovery>(Clock::system()))
    , tools_(setup.tools ? std::move(setup.tools)
                         : std::make_unique<ADBTools>(ADBTools::defaultFolder(), discovery_.get()))
    , session_({*tools_, clock_, state_, preferences_, store_,
                setup.displays ? std::move(setup.displays) : &SecondaryDisplay::current,
                [this](MirrorSession::Next next) { mirrorEnded(next); }})
    , operation_(state_, [this](MirrorError error) { finishWithError(error); })
    , search_(*tools_, clock_, store_)
    , recovery_({*tools_, clock_, state_, preferences_, store_, session_, operation_, search_,
                 setup.recoveryFastRetryDuration})
    , pairing_({*tools_, clock_, state_, session_, operation_, search_,
                [this] { tell(notices_.paired(shownName())); }})
    , toolsDownload_({state_, clock_,
                      setup.toolsHelper ? *setup.toolsHelper
                                        : ToolsInstallation::helper(ADBTools::defaultFolder()),
                      setup.userTools ? *setup.userTools : ToolsPlace::userFolder(),
                      setup.toolsRelease ? *setup.toolsRelease
                                         : ToolsRelease::fromEnvironment(processEnvironment()),
                      processEnvironment(), [this] { checkTools(); }})
{
    settings_->setChanged([this] { state_.notify(Property::settingsProblem); });
    // Nobody listens yet: these assignments tell no one.
    state_.setDeviceName(store_.phone().model);
    if (!state_.deviceName()) {
        state_.setShowPairing(true);
        state_.setStatus(MirrorStatus::firstConnection);
    }
}

MirrorModel::~MirrorModel() = default;

void MirrorModel::dismissPairingError()
{
    const auto error = state_.status().error();
    if (state_.busy() || !error)
        return;
    switch (error->value()) {
    case MirrorError::invalidCode:
    case MirrorError::invalidAddress:
    case MirrorError::pairingAddressNeeded:
    case MirrorError::pairingFailed:
    case MirrorError::pairingUnreachable:
    case MirrorError::pairingInterrupted:
    case MirrorError::pairingIncompleteReply:
    case MirrorError::pairingTimedOut:
        state_.setShowPairingCodeError(false);
        state_.setStatus(state_.idleStatus());
        break;
    default:
        break;
    }
}

void MirrorModel::setShowPairing(bool value)
{
    state_.setShowPairing(value);
    // A QR code waits only while the section shows it.
    if (!value)
        pairing_.stopQRPairing();
}

void MirrorModel::setShowPairingAddress(bool value)
{
    state_.setShowPairingAddress(value);
    if (!value)
        state_.setPairingAddress(QString());
}

void MirrorModel::setLanguage(InterfaceLanguage value)
{
    preferences_.setLanguage(value);
    state_.notify(Property::language);
}

void MirrorModel::setPreferExternalDisplay(bool value)
{
    preferences_.setPreferExternalDisplay(value);
    state_.notify(Property::preferExternalDisplay);
    // A recovery waiting for the external display goes on on the main one.
    if (!value && state_.status() == displayError)
        recovery_.displayChanged(session_.externalDisplayAttached(),
                                 session_.mirrorDisplayStillAvailable());
}

void MirrorModel::setUsePhysicalKeyboard(bool value)
{
    preferences_.setUsePhysicalKeyboard(value);
    state_.notify(Property::usePhysicalKeyboard);
}

void MirrorModel::setForwardAudio(bool value)
{
    preferences_.setForwardAudio(value);
    state_.notify(Property::forwardAudio);
}

void MirrorModel::setTurnPhoneScreenOff(bool value)
{
    preferences_.setTurnPhoneScreenOff(value);
    state_.notify(Property::turnPhoneScreenOff);
}

void MirrorModel::setAlwaysOnTop(bool value)
{
    preferences_.setAlwaysOnTop(value);
    state_.notify(Property::alwaysOnTop);
}

void MirrorModel::setShowNotifications(bool value)
{
    preferences_.setShowNotifications(value);
    state_.notify(Property::showNotifications);
}

QString MirrorModel::settingsNote() const
{
    const auto& problem = settings_->problem();
    if (!problem) {
        if (settings_->setAside())
            return text(QStringLiteral("settings.set_aside"));
        return {};
    }
    QString note;
    if (settings_->keptUnreadable())
        note = text(QStringLiteral("settings.unreadable"));
    else if (*problem == WriteProblem::readOnly)
        note = text(QStringLiteral("settings.read_only"));
    else if (*problem == WriteProblem::noSpace)
        note = text(QStringLiteral("settings.no_space"));
    else
        note = text(QStringLiteral("settings.not_saved"));
    // A phone just paired must not look remembered for good.
    if (state_.deviceName() && store_.unsaved())
        // Japanese sentences follow each other without a space.
        note += (note.endsWith(u'\u3002') ? QString() : QStringLiteral(" ")) +
                text(QStringLiteral("settings.phone_not_saved"));
    return note;
}

QString MirrorModel::text(const QString& key) const
{
    return texts_.text(preferences_.language(), key);
}

QString MirrorModel::privacyText() const { return texts_.privacyText(preferences_.language()); }

void MirrorModel::requestMirror(const std::function<void()>& showConnection)
{
    // What the menu's main action would do, whether or not it is shown.
    if (MirrorPresentation::of(*this).actionShown)
        toggleMirror();
    else
        showConnection();
}

void MirrorModel::toggleMirror()
{
    // The display check of an open comes with the flow: the shortcut still
    // says why nothing opens.
    if (MirrorPresentation::of(*this).action == MirrorPresentation::Action::open)
        openRemembered();
    else
        closeMirror();
}

void MirrorModel::openRemembered()
{
    if (preferExternalDisplay() && !secondaryDisplayAvailable()) {
        state_.setStatus(displayError);
        return;
    }
    operation_.perform(MirrorStatus::finding, [this] { return reopenRemembered(); });
}

Task<void> MirrorModel::reopenRemembered()
{
    bool sawOtherPhone = false;
    const auto found = co_await search_.waitForRemembered(24, sawOtherPhone);
    if (!found)
        throw MirrorError(sawOtherPhone ? MirrorError::wrongDevice : MirrorError::noDevice);
    co_await session_.open(*found->device, std::nullopt, true, false, found->serial);
}

Task<void> MirrorModel::retryFirstMirror()
{
    bool sawOtherPhone = false;
    const auto found = co_await search_.waitForRemembered(5, sawOtherPhone);
    if (!found)
        throw MirrorError(MirrorError::mirrorFailed);
    // Not after pairing any more: a first mirror is retried once at most.
    co_await session_.open(*found->device, std::nullopt, true, false, found->serial);
}

void MirrorModel::closeMirror()
{
    tell(notices_.closedByUser());
    state_.setWantsMirror(false);
    state_.recoveryDeadline.reset();
    operation_.cancel();
    recovery_.cancelHealthCheck();
    session_.stop();
    state_.setBusy(false);
    state_.setStatus(state_.idleStatus());
}

void MirrorModel::mirrorEnded(MirrorSession::Next next)
{
    switch (next) {
    case MirrorSession::Next::close: closeMirror(); break;
    case MirrorSession::Next::retryFirstMirror:
        qCInfo(lcController, "Retrying first mirror after ADB startup failure");
        operation_.perform(MirrorStatus::reconnecting, [this] { return retryFirstMirror(); });
        break;
    case MirrorSession::Next::recoverAnew:
        state_.recoveryDeadline.reset();
        tell(notices_.mirrorLost(shownName()));
        tools_->resetDiscovery();
        recovery_.recover();
        break;
    case MirrorSession::Next::recover:
        tell(notices_.mirrorLost(shownName()));
        tools_->resetDiscovery();
        recovery_.recover(Recovery::Start::afterFailedAttempt);
        break;
    case MirrorSession::Next::fail: operation_.fail(MirrorError::mirrorFailed); break;
    }
}

void MirrorModel::finishWithError(MirrorError error)
{
    if (error == MirrorError::secondaryDisplayUnavailable && wantsMirror()) {
        // The mirror stays wanted and comes back with the display.
        recovery_.suspend(error);
        return;
    }
    tell(notices_.failed(error));
    state_.setWantsMirror(false);
    state_.recoveryDeadline.reset();
    recovery_.cancelHealthCheck();
    state_.setStatus(error);
    qCInfo(lcController, "Connection status: %s", error.key());
}

void MirrorModel::shutdown()
{
    closeMirror();
    tools_->stop();
}

std::optional<QString> MirrorModel::diagnosticText() const
{
    const auto& exit = lastMirrorExit();
    if (!exit)
        return std::nullopt;
    return QStringLiteral("Lumatra ") + (version_.isEmpty() ? QStringLiteral("\u2014") : version_) +
           u'\n' + text(exit->reason) + u'\n' + text(QStringLiteral("diagnostic.exit_code")) +
           u' ' + QString::number(exit->code);
}

void MirrorModel::setShortcutAvailable(bool available)
{
    state_.setShortcutAvailable(available);
    qCInfo(lcController, "Global shortcut registered: %s", available ? "true" : "false");
}

void MirrorModel::secondaryDisplayUnavailable() { state_.setStatus(displayError); }

std::optional<QString> MirrorModel::rememberedGUID() const
{
    return store_.phone().connectionIdentifier();
}

void MirrorModel::forgetPhone()
{
    closeMirror();
    pairing_.stopQRPairing();
    store_.forget();
    qCInfo(lcController, "Forgot the remembered phone");
    state_.setDeviceName(std::nullopt);
    state_.setLastMirrorExit(std::nullopt);
    state_.setShowPairing(true);
    state_.setStatus(state_.idleStatus());
}

std::optional<QString> MirrorModel::pairingQRPayload() const
{
    const auto& code = state_.pairingQRCode();
    if (!code)
        return std::nullopt;
    return code->payload();
}

void MirrorModel::tell(const std::optional<MirrorNotice>& notice)
{
    if (notice)
        emit noticed(*notice);
}

std::pair<QString, QString> MirrorModel::noticeText(const MirrorNotice& notice) const
{
    switch (notice.kind) {
    case MirrorNotice::lost: return {text(QStringLiteral("notify.lost")).arg(notice.phone), {}};
    case MirrorNotice::back: return {text(QStringLiteral("notify.back")).arg(notice.phone), {}};
    case MirrorNotice::stopped:
        return {text(QStringLiteral("notify.stopped")),
                notice.error ? text(QLatin1String(notice.error->key())) : QString()};
    case MirrorNotice::paired:
        return {text(QStringLiteral("notify.paired")).arg(notice.phone), {}};
    case MirrorNotice::withdrawn: break;
    }
    return {};
}

void MirrorModel::checkTools()
{
    toolsCheck_ = Operation<ToolsReport>::start(tools_->checkTools(),
                                                [this](const Outcome<ToolsReport>& outcome) {
                                                    if (outcome.succeeded())
                                                        toolsChecked(outcome.get());
                                                });
}

void MirrorModel::toolsChecked(const ToolsReport& report)
{
    state_.setToolsReport(report);
    // Only a status that describes the idle state is replaced: an error the
    // user has not seen yet, or a running flow's status, stays.
    if (state_.idle() && state_.status().describesIdleState())
        state_.setStatus(state_.idleStatus());
}

QStringList MirrorModel::toolsReportLines() const
{
    const auto& report = toolsReport();
    if (!report)
        return {};
    return lumatra::toolsReportLines(*report, [this](const QString& key) { return text(key); });
}

bool MirrorModel::toolsDownloadOffered() const
{
    const auto& report = toolsReport();
    return report && !toolsDownload_.running() && !state_.toolsDownload() &&
           lumatra::toolsDownloadHelps(*report);
}

QString MirrorModel::toolsDownloadText() const
{
    const auto& progress = toolsDownloadProgress();
    if (!progress)
        return {};
    return lumatra::toolsDownloadText(*progress, ToolsRelease::scrcpy().version,
                                      [this](const QString& key) { return text(key); });
}

QString MirrorModel::toolsDownloadFailureText() const
{
    const auto& failure = toolsDownloadFailure();
    if (!failure)
        return {};
    return lumatra::toolsDownloadFailureText(*failure,
                                             [this](const QString& key) { return text(key); });
}

} // namespace lumatra
