#include "Preferences.h"

namespace lumatra {

namespace {

constexpr const char* interfaceLanguageKey = "interfaceLanguage";
constexpr const char* preferExternalDisplayKey = "preferExternalDisplay";
constexpr const char* usePhysicalKeyboardKey = "usePhysicalKeyboard";
constexpr const char* forwardAudioKey = "forwardAudio";
constexpr const char* turnPhoneScreenOffKey = "turnPhoneScreenOff";
constexpr const char* alwaysOnTopKey = "alwaysOnTop";
constexpr const char* showNotificationsKey = "showNotifications";

std::optional<bool> storedBool(const SettingsFile& settings, const char* key)
{
    const QString text = settings.value(QLatin1String(key)).toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<QString> storedString(const SettingsFile& settings, const char* key)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

Preferences::Preferences(SettingsFile& store, const QStringList& systemLanguages)
    : store_(store)
    , language_(InterfaceLanguage::preferred(storedString(store, interfaceLanguageKey),
                                             systemLanguages))
    , preferExternalDisplay_(storedBool(store, preferExternalDisplayKey).value_or(false))
    , usePhysicalKeyboard_(storedBool(store, usePhysicalKeyboardKey).value_or(true))
    , forwardAudio_(storedBool(store, forwardAudioKey).value_or(false))
    , turnPhoneScreenOff_(storedBool(store, turnPhoneScreenOffKey).value_or(false))
    , alwaysOnTop_(storedBool(store, alwaysOnTopKey).value_or(false))
    , showNotifications_(storedBool(store, showNotificationsKey).value_or(true))
{
}

void Preferences::setLanguage(InterfaceLanguage value)
{
    language_ = value;
    store_.setValue(QLatin1String(interfaceLanguageKey), value.rawValue());
}

void Preferences::setPreferExternalDisplay(bool value)
{
    store(preferExternalDisplay_, value, preferExternalDisplayKey);
}

void Preferences::setUsePhysicalKeyboard(bool value)
{
    store(usePhysicalKeyboard_, value, usePhysicalKeyboardKey);
}

void Preferences::setForwardAudio(bool value) { store(forwardAudio_, value, forwardAudioKey); }

void Preferences::setTurnPhoneScreenOff(bool value)
{
    store(turnPhoneScreenOff_, value, turnPhoneScreenOffKey);
}

void Preferences::setAlwaysOnTop(bool value) { store(alwaysOnTop_, value, alwaysOnTopKey); }

void Preferences::setShowNotifications(bool value)
{
    store(showNotifications_, value, showNotificationsKey);
}

void Preferences::store(bool& field, bool value, const char* key)
{
    field = value;
    store_.setValue(QLatin1String(key), value);
}

MirroringOptions Preferences::mirroringOptions() const
{
    return {preferExternalDisplay_, usePhysicalKeyboard_, forwardAudio_, turnPhoneScreenOff_,
            alwaysOnTop_};
}

} // namespace lumatra
