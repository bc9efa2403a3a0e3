#pragma once

#include "controller/text/InterfaceLanguage.h"
#include "tools/mirror/MirroringOptions.h"

#include "files/SettingsFile.h"

#include <QStringList>

namespace lumatra {

// The user's preferences: the interface language, the five mirroring
// options and the desktop notices, read from the settings store once and
// written back on every assignment; a value that could not be written stays
// in force (the store tells of the problem). A Boolean counts only when it reads back as exactly "true" or
// "false"; anything else is absent and gives the default.
//
// Main thread only. The store is the controller's and outlives this object.
class Preferences {
public:
    // Reads every preference; writes nothing. `systemLanguages` decide the
    // language when none was chosen.
    Preferences(SettingsFile& store, const QStringList& systemLanguages);

    InterfaceLanguage language() const { return language_; }
    void setLanguage(InterfaceLanguage value);
    bool preferExternalDisplay() const { return preferExternalDisplay_; }
    void setPreferExternalDisplay(bool value);
    bool usePhysicalKeyboard() const { return usePhysicalKeyboard_; }
    void setUsePhysicalKeyboard(bool value);
    bool forwardAudio() const { return forwardAudio_; }
    void setForwardAudio(bool value);
    bool turnPhoneScreenOff() const { return turnPhoneScreenOff_; }
    void setTurnPhoneScreenOff(bool value);
    bool alwaysOnTop() const { return alwaysOnTop_; }
    void setAlwaysOnTop(bool value);
    // Desktop notices when a mirror is lost, back or given up, and when a
    // pairing succeeded.
    bool showNotifications() const { return showNotifications_; }
    void setShowNotifications(bool value);

    // The options of a launch now: a running mirror keeps those it started with.
    MirroringOptions mirroringOptions() const;

private:
    void store(bool& field, bool value, const char* key);

    SettingsFile& store_;
    InterfaceLanguage language_ = InterfaceLanguage::english;
    bool preferExternalDisplay_ = false;
    bool usePhysicalKeyboard_ = true;
    bool forwardAudio_ = false;
    bool turnPhoneScreenOff_ = false;
    bool alwaysOnTop_ = false;
    bool showNotifications_ = true;
};

} // namespace lumatra
