#include "MirrorModel.h"

#include "ControllerLog.h"
#include "RememberedPhone.h"
#include "Version.h"
#include "displays/SecondaryDisplay.h"

#include <QStandardPaths>

namespace lumatra {

namespace {

constexpr const char* interfaceLanguageKey = "interfaceLanguage";
constexpr const char* preferExternalDisplayKey = "preferExternalDisplay";
constexpr const char* usePhysicalKeyboardKey = "usePhysicalKeyboard";
constexpr const char* forwardAudioKey = "forwardAudio";
constexpr const char* turnPhoneScreenOffKey = "turnPhoneScreenOff";
constexpr const char* alwaysOnTopKey = "alwaysOnTop";

// $XDG_CONFIG_HOME/Lumatra/Lumatra.conf, in INI format. Named in full: Qt's
// own user path for the INI format would end in ".ini".
std::unique_ptr<QSettings> userSettings()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(folder + QStringLiteral("/Lumatra/Lumatra.conf"),
                                       QSettings::IniFormat);
}

// A value counts as a Boolean only when it reads back as exactly "true" or "false".
std::optional<bool> storedBool(const QSettings& settings, const char* key)
{
    const QString text = settings.value(QLatin1String(key)).toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<QString> storedString(const QSettings& settings, const char* key)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

MirrorModel::MirrorModel() : MirrorModel(Setup{}) {}

MirrorModel::MirrorModel(Setup setup)
    : tools_(setup.tools ? std::move(setup.tools) : std::make_unique<ADBTools>())
    , defaults_(setup.defaults ? std::move(setup.defaults) : userSettings())
    , texts_(setup.bundle ? *setup.bundle : ResourceBundle::main())
    , clock_(*setup.clock)
    , displays_(setup.displays ? std::move(setup.displays) : &SecondaryDisplay::current)
    , version_(setup.version.value_or(QStringLiteral(LUMATRA_VERSION)))
    , requestID_(QUuid::createUuid())
    , mirrorID_(QUuid::createUuid())
    , recoveryFastRetryDuration_(setup.recoveryFastRetryDuration)
{
    language_ = InterfaceLanguage::preferred(
        storedString(*defaults_, interfaceLanguageKey),
        setup.systemLanguages ? *setup.systemLanguages : texts_.bundle().languages);
    preferExternalDisplay_ = storedBool(*defaults_, preferExternalDisplayKey).value_or(false);
    usePhysicalKeyboard_ = storedBool(*defaults_, usePhysicalKeyboardKey).value_or(true);
    forwardAudio_ = storedBool(*defaults_, forwardAudioKey).value_or(false);
    turnPhoneScreenOff_ = storedBool(*defaults_, turnPhoneScreenOffKey).value_or(false);
    alwaysOnTop_ = storedBool(*defaults_, alwaysOnTopKey).value_or(false);
    deviceName_ = RememberedPhone::read(*defaults_).model;
    if (!deviceName_) {
        showPairing_ = true;
        status_ = MirrorStatus::firstConnection;
    }
}

MirrorModel::~MirrorModel()
{
    // The flows capture this object: they must go before anything they use,
    // retired ones too (they go with the Operation object).
    std::exchange(operation_, {}).reset();
    std::exchange(healthCheck_, {}).reset();
    toolsCheck_.reset();
    std::exchange(keyboardSettings_, {}).reset();
    std::exchange(qrWait_, {}).reset();
}

void MirrorModel::setCode(const QString& value) { assign(code_, value, Property::code); }

void MirrorModel::setPairingAddress(const QString& value)
{
    assign(pairingAddress_, value, Property::pairingAddress);
}

void MirrorModel::setConnectionAddress(const QString& value)
{
    assign(connectionAddress_, value, Property::connectionAddress);
}

void MirrorModel::setShowPairing(bool value)
{
    assign(showPairing_, value, Property::showPairing);
    // A QR code waits only while the section shows it.
    if (!value)
        stopQRPairing();
}

void MirrorModel::setShowPairingAddress(bool value)
{
    assign(showPairingAddress_, value, Property::showPairingAddress);
    if (!value)
        setPairingAddress(QString());
}

void MirrorModel::setShowPairingCodeError(bool value)
{
    assign(showPairingCodeError_, value, Property::showPairingCodeError);
}

void MirrorModel::setShowManual(bool value) { assign(showManual_, value, Property::showManual); }

void MirrorModel::setLanguage(InterfaceLanguage value)
{
    assign(language_, value, Property::language);
    defaults_->setValue(QLatin1String(interfaceLanguageKey), value.rawValue());
}

void MirrorModel::setPreferExternalDisplay(bool value)
{
    setPreference(preferExternalDisplay_, value, Property::preferExternalDisplay,
                  preferExternalDisplayKey);
    // A recovery waiting for the external display goes on on the main one.
    if (!value && status_ == displayError())
        displayChanged(externalDisplayAttached(), tools_->mirrorDisplayStillAvailable());
}

void MirrorModel::setUsePhysicalKeyboard(bool value)
{
    setPreference(usePhysicalKeyboard_, value, Property::usePhysicalKeyboard,
                  usePhysicalKeyboardKey);
}

void MirrorModel::setForwardAudio(bool value)
{
    setPreference(forwardAudio_, value, Property::forwardAudio, forwardAudioKey);
}

void MirrorModel::setTurnPhoneScreenOff(bool value)
{
    setPreference(turnPhoneScreenOff_, value, Property::turnPhoneScreenOff, turnPhoneScreenOffKey);
}

void MirrorModel::setAlwaysOnTop(bool value)
{
    setPreference(alwaysOnTop_, value, Property::alwaysOnTop, alwaysOnTopKey);
}

void MirrorModel::setPreference(bool& field, bool value, Property property, const char* key)
{
    assign(field, value, property);
    // Takes effect at the next launch: a running mirror keeps its options.
    defaults_->setValue(QLatin1String(key), value);
}

MirrorStatus MirrorModel::displayError()
{
    return MirrorError(MirrorError::secondaryDisplayUnavailable);
}

QString MirrorModel::text(const QString& key) const { return texts_.text(language_, key); }

QString MirrorModel::privacyText() const { return texts_.privacyText(language_); }

bool MirrorModel::idle() const { return !busy_ && !mirroring_ && !wantsMirror_; }

MirrorStatus MirrorModel::idleStatus() const
{
    if (toolsReport_ && !toolsReport_->mirrorUsable())
        return MirrorError(MirrorError::toolsMissing);
    if (deviceName_)
        return MirrorStatus::ready;
    if (!pairingAvailable())
        return MirrorStatus::pairingUnsupported;
    return MirrorStatus::firstConnection;
}

bool MirrorModel::externalDisplayAttached() const
{
    return !SecondaryDisplay::screens(displays_().displays).isEmpty();
}

} // namespace lumatra
