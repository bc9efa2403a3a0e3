#pragma once

#include "ConnectionOperation.h"
#include "ControllerState.h"
#include "MirrorSession.h"
#include "MirrorNotices.h"
#include "MirrorStatus.h"
#include "Pairing.h"
#include "PhoneSearch.h"
#include "Preferences.h"
#include "Recovery.h"
#include "ToolsDownload.h"
#include "RememberedPhoneStore.h"
#include "async/Clock.h"
#include "async/Task.h"
#include "controller/text/InterfaceLanguage.h"
#include "controller/text/ResourceBundle.h"
#include "controller/text/TextCatalogue.h"
#include "displays/DisplayLayout.h"
#include "files/SettingsFile.h"
#include "tools/adb/ToolLayer.h"
#include "tools/adb/WirelessDevice.h"
#include "tools/mirror/MirrorExit.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumatra {

class BonjourDiscovery;

// The controller as the views see it: the published properties and the
// user's commands. Views observe `changed` and re-read; they act only
// through the commands and the writable properties.
//
// Behind it, one object per concern: the preferences, the remembered-phone
// store, the mirror session, the connection operation, the phone search,
// pairing and recovery. This object owns them, the tool layer and the
// settings store, and wires them together.
//
// Main thread only. Its long commands are operations on the main thread that
// suspend while tools run; between two suspensions nothing else touches it.
class MirrorModel : public QObject {
    Q_OBJECT

public:
    using Property = ControllerState::Property;

    // The collaborators, with their production defaults.
    struct Setup {
        std::unique_ptr<ToolLayer> tools;               // default: the app's own folder
        Clock::Duration recoveryFastRetryDuration = std::chrono::seconds(90);
        Clock* clock = &Clock::system();
        std::optional<QString> settingsPath;            // default: the user's settings file
        std::optional<QStringList> systemLanguages;     // default: the user's locale settings
        std::optional<ResourceBundle> bundle;           // default: the app's resources
        std::function<DisplayLayout()> displays;        // default: Qt's screens
        std::optional<QString> version;                 // default: this build's version
        // Getting the tools. Defaults: the download helper in the app's own
        // folder, the user's tools folder, the release (which a test may
        // move with LUMATRA_TOOLS_URL and LUMATRA_TOOLS_SHA256).
        std::optional<QString> toolsHelper;
        std::optional<QString> userTools;
        std::optional<ToolsRelease> toolsRelease;
    };

    MirrorModel();
    explicit MirrorModel(Setup setup);
    ~MirrorModel() override;

    // Published properties. `changed` is emitted on every assignment, also
    // when the value did not change.
    const QString& code() const { return state_.code(); }
    void setCode(const QString& value) { state_.setCode(value); }
    const QString& pairingAddress() const { return state_.pairingAddress(); }
    void setPairingAddress(const QString& value) { state_.setPairingAddress(value); }
    const QString& connectionAddress() const { return state_.connectionAddress(); }
    void setConnectionAddress(const QString& value) { state_.setConnectionAddress(value); }
    bool showPairing() const { return state_.showPairing(); }
    // Closing the section also ends a QR code's wait.
    void setShowPairing(bool value);
    bool showPairingAddress() const { return state_.showPairingAddress(); }
    // Hiding the field also empties it.
    void setShowPairingAddress(bool value);
    bool showPairingCodeError() const { return state_.showPairingCodeError(); }
    void setShowPairingCodeError(bool value) { state_.setShowPairingCodeError(value); }
    bool showManual() const { return state_.showManual(); }
    void setShowManual(bool value) { state_.setShowManual(value); }
    bool busy() const { return state_.busy(); }
    bool mirroring() const { return state_.mirroring(); }
    const MirrorStatus& status() const { return state_.status(); }
    const std::optional<QString>& deviceName() const { return state_.deviceName(); }
    bool shortcutAvailable() const { return state_.shortcutAvailable(); }
    bool secondaryDisplayAvailable() const { return state_.secondaryDisplayAvailable(); }
    const std::optional<MirrorExit>& lastMirrorExit() const { return state_.lastMirrorExit(); }
    bool wantsMirror() const { return state_.wantsMirror(); }

    // The preferences: stored on every assignment; a running mirror keeps
    // its options.
    InterfaceLanguage language() const { return preferences_.language(); }
    void setLanguage(InterfaceLanguage value);
    bool preferExternalDisplay() const { return preferences_.preferExternalDisplay(); }
    // Switched off while the status waits for the external display, the
    // recovery goes on on the main display.
    void setPreferExternalDisplay(bool value);
    bool usePhysicalKeyboard() const { return preferences_.usePhysicalKeyboard(); }
    void setUsePhysicalKeyboard(bool value);
    bool forwardAudio() const { return preferences_.forwardAudio(); }
    void setForwardAudio(bool value);
    bool turnPhoneScreenOff() const { return preferences_.turnPhoneScreenOff(); }
    void setTurnPhoneScreenOff(bool value);
    bool alwaysOnTop() const { return preferences_.alwaysOnTop(); }
    void setAlwaysOnTop(bool value);
    bool showNotifications() const { return preferences_.showNotifications(); }
    void setShowNotifications(bool value);

    // What the views say of the settings file, in the current language: why
    // a change could not be saved (it lasts until Lumatra quits) and whether
    // the phone is then remembered only for now, or that an unreadable file
    // was set aside. Empty when all is well. Changes: Property::settingsProblem.
    QString settingsNote() const;
    SettingsFile& settings() { return *settings_; }

    // The text of `key` in the current language. Each language's table is
    // read once, on its first lookup.
    QString text(const QString& key) const;
    // The current language's privacy notice, ready to show.
    QString privacyText() const;

    // Mirror lifecycle.

    // The menu item, the global shortcut and "--open-mirror": toggles the
    // mirror when a phone is known (or something runs), else calls
    // `showConnection` so the user can pair one first.
    void requestMirror(const std::function<void()>& showConnection);
    // Opens the remembered phone's mirror, or closes everything.
    void toggleMirror();
    // Finds the remembered phone, connects it and mirrors it.
    void openRemembered();
    // Ends the mirror and every pending connection or recovery work; the user
    // no longer wants a mirror.
    void closeMirror();
    // Once, when the application terminates: closes the mirror and stops the
    // tools' server and discovery.
    void shutdown();
    // Why the last mirror ended abnormally: version, reason and exit code
    // lines in the current language; none when it did not.
    std::optional<QString> diagnosticText() const;
    void setShortcutAvailable(bool available);
    // The connection window was to go on an external display but none is attached.
    void secondaryDisplayUnavailable();
    // Opens the keyboard settings on the mirrored phone; reports only
    // through the status. Returns at once.
    void openKeyboardSettings() { session_.openKeyboardSettings(); }
    // The connection identifier of the remembered phone, if any.
    std::optional<QString> rememberedGUID() const;
    // The user forgets the remembered phone: the mirror and every flow end,
    // the five keys go, and the app is as on its first run.
    void forgetPhone();

    // Pairing and manual connection (see Pairing).
    Task<void> preparePairingDiscovery() { return pairing_.preparePairingDiscovery(); }
    static std::optional<QString> normalizedPairingCode(const QString& text)
    {
        return Pairing::normalizedPairingCode(text);
    }
    bool hasValidPairingCode() const { return normalizedPairingCode(code()).has_value(); }
    void pair() { pairing_.pair(); }
    void connectManually() { pairing_.connectManually(); }
    void startQRPairing() { pairing_.startQRPairing(); }
    // The user chose another way to pair: a failure of the last attempt no
    // longer applies, and the status rests again (never while a flow works).
    void dismissPairingError();
    void stopQRPairing() { pairing_.stopQRPairing(); }
    // What the QR code shows ("WIFI:T:ADB;S:...;P:...;;"): none while no
    // code waits for the phone. It holds the password: never log it.
    std::optional<QString> pairingQRPayload() const;

    // Tools check.

    // Checks the application folder's tools (at start-up and whenever the
    // connection window opens), replacing a check that still runs. Returns at
    // once. While idle, the status then tells of a tool that stops a mirror,
    // or of an adb that cannot pair while no phone is paired yet.
    void checkTools();
    // The latest check's findings; none before the first check ended.
    const std::optional<ToolsReport>& toolsReport() const { return state_.toolsReport(); }
    bool pairingAvailable() const { return state_.pairingAvailable(); }
    bool physicalKeyboardAvailable() const { return state_.physicalKeyboardAvailable(); }
    // The latest check in the current language, a line per finding with what
    // this user can do (or one all-clear line), then where the tools in use
    // are; empty before the first check ended.
    QStringList toolsReportLines() const;
    // "Get scrcpy" is offered: scrcpy is missing, broken or too old, or adb
    // cannot pair, and no download runs.
    bool toolsDownloadOffered() const;

    // Getting the tools: downloads the scrcpy release into the user's tools
    // folder and checks the tools again once it is in place. Returns at once;
    // a running download goes on.
    void downloadTools() { toolsDownload_.start(); }
    // Ends a running download; the tools that were there stay.
    void cancelToolsDownload() { toolsDownload_.cancel(); }
    bool toolsDownloadRunning() const { return toolsDownload_.running(); }
    const std::optional<ToolsInstallation::Progress>& toolsDownloadProgress() const
    {
        return state_.toolsDownload();
    }
    const std::optional<ToolsInstallFailure>& toolsDownloadFailure() const
    {
        return state_.toolsDownloadFailure();
    }
    // The download's progress line in the current language ("Downloading
    // scrcpy 3.3.4: 1.2 MB of 11 MB (10 %)"); empty while none runs.
    QString toolsDownloadText() const;
    // The last failure's one line, what happened and what to try; empty when none.
    QString toolsDownloadFailureText() const;

    // Environment changes (see Recovery).
    void willSleep() { recovery_.willSleep(); }
    void didWake() { recovery_.didWake(); }
    void networkChanged(bool available) { recovery_.networkChanged(available); }
    void displayChanged() { recovery_.displayChanged(); }
    void displayChanged(bool available, bool mirrorDisplayAvailable)
    {
        recovery_.displayChanged(available, mirrorDisplayAvailable);
    }
    bool sleeping() const { return recovery_.sleeping(); }
    bool networkAvailable() const { return recovery_.networkAvailable(); }

    // The parts, for the tests that drive one of them directly.
    ToolLayer& tools() { return *tools_; }
    MirrorSession& session() { return session_; }
    ConnectionOperation& operation() { return operation_; }
    Recovery& recovery() { return recovery_; }
    const std::optional<WirelessDevice>& activeDevice() const { return session_.activeDevice(); }
    bool isOperationRunning() const { return operation_.running(); }
    const std::optional<Clock::TimePoint>& recoveryDeadline() const
    {
        return state_.recoveryDeadline;
    }

    // The words of `notice` in the current language: a summary and a body
    // (the body may be empty).
    std::pair<QString, QString> noticeText(const MirrorNotice& notice) const;

signals:
    void changed(MirrorModel::Property property);
    // Something the desktop's notifications should tell, or take back; sent
    // whether or not `showNotifications` is on.
    void noticed(const lumatra::MirrorNotice& notice);

private:
    // The connection work failed with `error`.
    void finishWithError(MirrorError error);
    // What the lifecycle does once a mirror ended.
    void mirrorEnded(MirrorSession::Next next);
    Task<void> reopenRemembered();
    Task<void> retryFirstMirror();
    void toolsChecked(const ToolsReport& report);
    void tell(const std::optional<MirrorNotice>& notice);
    QString shownName() const { return state_.deviceName().value_or(QString()); }

    // Declared in the order they are built; the flows go first when it ends.
    ControllerState state_;
    MirrorNotices notices_;
    std::unique_ptr<SettingsFile> settings_;
    TextCatalogue texts_;
    Clock& clock_;
    QString version_;
    Preferences preferences_;
    RememberedPhoneStore store_;
    std::unique_ptr<BonjourDiscovery> discovery_; // the default tools' discovery
    std::unique_ptr<ToolLayer> tools_;
    MirrorSession session_;
    ConnectionOperation operation_;
    PhoneSearch search_;
    Recovery recovery_;
    Pairing pairing_;
    ToolsDownload toolsDownload_;
    Operation<ToolsReport> toolsCheck_;
};

} // namespace lumatra
