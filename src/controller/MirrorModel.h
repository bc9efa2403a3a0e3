#pragma once

#include "InterfaceLanguage.h"
#include "MirrorStatus.h"
#include "ResourceBundle.h"
#include "TextCatalogue.h"
#include "async/Clock.h"
#include "async/Operation.h"
#include "async/Task.h"
#include "displays/DisplayLayout.h"
#include "tools/adb/ADBTools.h"
#include "tools/adb/MirrorError.h"
#include "tools/adb/PairingQRCode.h"
#include "tools/adb/WirelessDevice.h"
#include "tools/mirror/MirrorExit.h"
#include "tools/mirror/MirrorProcess.h"
#include "tools/mirror/MirroringOptions.h"

#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumatra {

// The controller: the one object that holds what the user sees (status,
// remembered phone, preferences, whether a mirror runs) and offers every
// command the interface issues. Views observe `changed` and re-read; they act
// only through the commands and the writable properties.
//
// Main thread only. Its long commands are Operations on the main thread that
// suspend while tools run; between two suspensions nothing else touches it.
// Owns the tool layer, the running mirror process and its two operations.
class MirrorModel : public QObject {
    Q_OBJECT

public:
    // Every published property. `changed` is emitted on every assignment,
    // also when the value did not change.
    enum class Property {
        code,
        pairingAddress,
        connectionAddress,
        showPairing,
        showPairingAddress,
        showPairingCodeError,
        showManual,
        busy,
        mirroring,
        status,
        deviceName,
        shortcutAvailable,
        secondaryDisplayAvailable,
        lastMirrorExit,
        language,
        preferExternalDisplay,
        usePhysicalKeyboard,
        forwardAudio,
        turnPhoneScreenOff,
        alwaysOnTop,
        wantsMirror,
        toolsReport,
        pairingQRCode,
    };
    Q_ENUM(Property)

    // The collaborators, with their production defaults.
    struct Setup {
        std::unique_ptr<ADBTools> tools;                // default: the app's own folder
        Clock::Duration recoveryFastRetryDuration = std::chrono::seconds(90);
        Clock* clock = &Clock::system();
        std::unique_ptr<QSettings> defaults;            // default: the user's settings file
        std::optional<QStringList> systemLanguages;     // default: the user's locale settings
        std::optional<ResourceBundle> bundle;           // default: the app's resources
        std::function<DisplayLayout()> displays;        // default: Qt's screens
        std::optional<QString> version;                 // default: this build's version
    };

    MirrorModel();
    explicit MirrorModel(Setup setup);
    ~MirrorModel() override;

    // Published properties.
    const QString& code() const { return code_; }
    void setCode(const QString& value);
    const QString& pairingAddress() const { return pairingAddress_; }
    void setPairingAddress(const QString& value);
    const QString& connectionAddress() const { return connectionAddress_; }
    void setConnectionAddress(const QString& value);
    bool showPairing() const { return showPairing_; }
    void setShowPairing(bool value);
    bool showPairingAddress() const { return showPairingAddress_; }
    void setShowPairingAddress(bool value);
    bool showPairingCodeError() const { return showPairingCodeError_; }
    void setShowPairingCodeError(bool value);
    bool showManual() const { return showManual_; }
    void setShowManual(bool value);
    bool busy() const { return busy_; }
    bool mirroring() const { return mirroring_; }
    const MirrorStatus& status() const { return status_; }
    const std::optional<QString>& deviceName() const { return deviceName_; }
    bool shortcutAvailable() const { return shortcutAvailable_; }
    bool secondaryDisplayAvailable() const { return secondaryDisplayAvailable_; }
    const std::optional<MirrorExit>& lastMirrorExit() const { return lastMirrorExit_; }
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
    bool wantsMirror() const { return wantsMirror_; }

    // The text of `key` in the current language. Each language's table is
    // read once, on its first lookup.
    QString text(const QString& key) const;
    // The current language's privacy notice, ready to show.
    QString privacyText() const;

    ADBTools& tools() { return *tools_; }
    const std::optional<WirelessDevice>& activeDevice() const { return activeDevice_; }
    bool isOperationRunning() const { return static_cast<bool>(operation_); }
    const std::optional<Clock::TimePoint>& recoveryDeadline() const { return recoveryDeadline_; }

    // Mirror lifecycle.

    // The menu item, the global shortcut and "--open-mirror": toggles the
    // mirror when a phone is known (or something runs), else calls
    // `showConnection` so the user can pair one first.
    void requestMirror(const std::function<void()>& showConnection);
    // Opens the remembered phone's mirror, or closes everything.
    void toggleMirror();
    // Ends the mirror and every pending connection or recovery work; the user
    // no longer wants a mirror.
    void closeMirror();
    // Once, when the application terminates: closes the mirror and stops the
    // private server and discovery.
    void shutdown();
    // Why the last mirror ended abnormally: version, reason and exit code
    // lines in the current language; none when it did not.
    std::optional<QString> diagnosticText() const;
    void setShortcutAvailable(bool available);
    // The connection window was to go on an external display but none is attached.
    void secondaryDisplayUnavailable();

    // Starts the mirror for a phone connected through adb, with the options
    // the preferences give now. Fails with startMirror's error; nothing
    // changes then.
    void launch(const WirelessDevice& device, bool retryAfterPairing);

    // The single connection operation: at most one runs, and none while a
    // mirror runs. Its failures end in `finishWithError` (any error that is
    // not a MirrorError as MirrorError::adbUnavailable); a cancelled or
    // superseded operation reports nothing.
    void perform(const MirrorStatus& status, std::function<Task<void>()> action);
    void cancelOperation();
    void finishWithError(MirrorError error);

    // Remembered phone.

    // One search pass for the remembered phone: the phone, when found and
    // connected, and whether another phone answered with a different serial.
    struct SearchPass {
        std::optional<WirelessDevice> device;
        bool sawOtherPhone = false;
    };
    // The connection identifier of the remembered phone, if any.
    std::optional<QString> rememberedGUID() const;
    // Fails with MirrorError::identityNeeded when nothing identifies the
    // remembered phone; tool failures pass through.
    Task<SearchPass> rememberedDevice();
    // Records `device` as the remembered phone and mirrors it. Nothing is
    // stored unless the launch succeeds.
    Task<void> open(WirelessDevice device, std::optional<QString> pairedGUID, bool reopening,
                    bool retryAfterPairing);
    // Opens the remembered phone: finds it, connects it and mirrors it.
    void openRemembered();

    // Pairing and manual connection.

    // Starts the private server and discovery early, while the pairing
    // section is shown. Never fails; a cancellation ends it silently.
    Task<void> preparePairingDiscovery();
    // The six ASCII digits `text` stands for, or none.
    static std::optional<QString> normalizedPairingCode(const QString& text);
    bool hasValidPairingCode() const;
    // Pairs with the typed code and optional pairing address, then mirrors.
    void pair();
    // Connects to the typed connection address, then mirrors.
    void connectManually();
    // Opens the keyboard settings on the mirrored phone; reports only
    // through the status. Returns at once.
    void openKeyboardSettings();

    // Pairing by QR code.

    // The QR way of the pairing section opened, or the user asked for a new
    // code: makes a fresh name and password (replacing any earlier code) and
    // waits up to 2 minutes for the phone to announce its pairing service
    // under that name; then pairs with the password, in the connection
    // operation, and goes on exactly as a code pairing does. A wait that
    // ends without the phone sets the idle status to "error.qr_timeout", or
    // to the tools' error. Returns at once.
    void startQRPairing();
    // The QR way or the pairing section closed: the wait ends and the code
    // is forgotten. A pairing already under way goes on.
    void stopQRPairing();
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
    const std::optional<ToolsReport>& toolsReport() const { return toolsReport_; }
    // Taken away only by a check that found adb too old to pair.
    bool pairingAvailable() const { return !toolsReport_ || toolsReport_->canPair(); }
    // Taken away only by a check that found a scrcpy without the keyboard mode.
    bool physicalKeyboardAvailable() const
    {
        return !toolsReport_ || toolsReport_->keyboardOption();
    }
    // The latest check in the current language, a line per finding (or one
    // all-clear line); empty before the first check ended.
    QStringList toolsReportLines() const;

    // Recovery and environment changes.
    void willSleep();
    void didWake();
    void networkChanged(bool available);
    // The screen configuration changed: re-reads the displays.
    void displayChanged();
    void displayChanged(bool available, bool mirrorDisplayAvailable);
    void stopMirror();
    void suspendMirror(const MirrorStatus& status);
    void checkAfterEnvironmentChange();
    void recover();
    bool sleeping() const { return sleeping_; }
    bool networkAvailable() const { return networkAvailable_; }

    template <typename T>
    using Match = std::function<Task<std::optional<T>>()>;

    // Calls `match` at once and then every 0.75 s (plus its own time) until
    // it yields something; none once `seconds` have passed. Failures of
    // `match` pass through; a cancellation wins over a found value.
    template <typename T>
    Task<std::optional<T>> waitForMatch(int seconds, std::function<Task<std::optional<T>>()> match);

signals:
    void changed(MirrorModel::Property property);

private:
    void mirrorExited(QUuid token, const MirrorExit& result, Clock::TimePoint startedAt,
                      bool retryAfterPairing);
    Task<void> retryFirstMirror();
    Task<void> reopenRemembered();
    // Polls rememberedDevice passes; notes whether any saw another phone.
    Task<std::optional<WirelessDevice>> waitForRemembered(int seconds, bool& sawOtherPhone);
    // A connect with the short time-out of a search; false when it failed.
    Task<bool> connectQuietly(QString address);
    Task<void> pairWithCode(std::optional<QString> code, QString typedAddress);
    // The canonical transports of the phones connected now: taken before a
    // pairing, to tell the new phone by.
    Task<QSet<QString>> connectedTransports();
    // What every pairing does once adb paired (with a code or a QR code):
    // find the phone, wait until it answers, and mirror it.
    Task<void> finishPairing(std::optional<QString> pairedGUID, QSet<QString> known);
    // The one phone offering pairing; MirrorError::pairingAddressNeeded when several do.
    Task<std::optional<WirelessService>> pairingService();
    // Pairs at a discovered service, once more where it moved when it was unreachable.
    Task<std::optional<QString>> pairAtService(WirelessService service, QString code);
    // The phone that pairing reported, or the one new phone when it reported none.
    Task<std::optional<WirelessDevice>> pairedDevice(std::optional<QString> pairedGUID,
                                                     QSet<QString> known);
    Task<void> connectToAddress(QString typed);
    Task<void> requestKeyboardSettings(QUuid token, WirelessDevice device);
    // Recovery: the retry loop with its fixed fast-retry deadline, one
    // attempt (true once the mirror runs again), and the pause after the window.
    Task<void> recoveryLoop(Clock::TimePoint deadline);
    Task<bool> recoveryAttempt();
    Task<void> slowRecoveryWait();
    // The health check's flow, and whether the mirror may run at all now.
    Task<void> checkHealth();
    bool environmentAllowsMirror() const;
    Task<void> waitForQRScan(PairingQRCode code);
    void setPairingQRCode(std::optional<PairingQRCode> code);
    // Nothing runs or is wanted: no flow, no mirror, no mirror asked for.
    bool idle() const;
    MirrorStatus idleStatus() const;
    void toolsChecked(const ToolsReport& report);
    bool externalDisplayAttached() const;

    template <typename V>
    void assign(V& field, V value, Property property)
    {
        field = std::move(value);
        emit changed(property);
    }
    void setBusy(bool value) { assign(busy_, value, Property::busy); }
    void setMirroring(bool value) { assign(mirroring_, value, Property::mirroring); }
    void setStatus(const MirrorStatus& value) { assign(status_, value, Property::status); }
    void setDeviceName(std::optional<QString> value)
    {
        assign(deviceName_, std::move(value), Property::deviceName);
    }
    void setLastMirrorExit(std::optional<MirrorExit> value)
    {
        assign(lastMirrorExit_, std::move(value), Property::lastMirrorExit);
    }
    void setWantsMirror(bool value) { assign(wantsMirror_, value, Property::wantsMirror); }
    void setSecondaryDisplayAvailable(bool value)
    {
        assign(secondaryDisplayAvailable_, value, Property::secondaryDisplayAvailable);
    }
    void setPreference(bool& field, bool value, Property property, const char* key);
    // The status of a mirror waiting for its external display.
    static MirrorStatus displayError();

    QString code_;
    QString pairingAddress_;
    QString connectionAddress_;
    bool showPairing_ = false;
    bool showPairingAddress_ = false;
    bool showPairingCodeError_ = false;
    bool showManual_ = false;
    bool busy_ = false;
    bool mirroring_ = false;
    MirrorStatus status_ = MirrorStatus::ready;
    std::optional<QString> deviceName_;
    bool shortcutAvailable_ = false;
    bool secondaryDisplayAvailable_ = false;
    std::optional<MirrorExit> lastMirrorExit_;
    InterfaceLanguage language_ = InterfaceLanguage::english;
    bool preferExternalDisplay_ = false;
    bool usePhysicalKeyboard_ = true;
    bool forwardAudio_ = false;
    bool turnPhoneScreenOff_ = false;
    bool alwaysOnTop_ = false;

    std::unique_ptr<ADBTools> tools_;
    std::unique_ptr<QSettings> defaults_;
    TextCatalogue texts_;
    Clock& clock_;
    std::function<DisplayLayout()> displays_;
    QString version_;
    std::unique_ptr<MirrorProcess> mirror_;
    std::optional<WirelessDevice> activeDevice_;
    Operation<void> operation_;
    Operation<void> healthCheck_;
    Operation<ToolsReport> toolsCheck_;
    Operation<void> qrWait_;
    std::optional<PairingQRCode> pairingQRCode_;
    std::optional<ToolsReport> toolsReport_;
    Operation<void> keyboardSettings_;
    QUuid requestID_;
    QUuid mirrorID_;
    bool wantsMirror_ = false;
    bool sleeping_ = false;
    bool networkAvailable_ = true;
    Clock::Duration recoveryFastRetryDuration_;
    std::optional<Clock::TimePoint> recoveryDeadline_;
};

template <typename T>
Task<std::optional<T>> MirrorModel::waitForMatch(int seconds,
                                                 std::function<Task<std::optional<T>>()> match)
{
    const auto deadline = clock_.now() + std::chrono::seconds(seconds);
    co_await throwIfCancelled();
    for (;;) {
        auto found = co_await match();
        co_await throwIfCancelled();
        if (found)
            co_return found;
        co_await clock_.sleep(std::chrono::milliseconds(750));
        if (clock_.now() >= deadline)
            co_return std::nullopt;
        co_await throwIfCancelled();
    }
}

} // namespace lumatra
