#pragma once

#include "MirrorStatus.h"
#include "async/Clock.h"
#include "tools/adb/PairingQRCode.h"
#include "tools/check/ToolsReport.h"
#include "tools/install/ToolsInstallFailure.h"
#include "tools/install/ToolsInstallation.h"
#include "tools/mirror/MirrorExit.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace lumatra {

// The controller's fields that its parts share: what MirrorModel publishes
// (but the preferences), each assignment told to `changed` also when the
// value did not change, and the end of the recovery's fast-retry window,
// which every flow that gives up or starts afresh ends.
//
// Main thread only; owned by MirrorModel, written by its parts.
class ControllerState {
public:
    // Every published property of MirrorModel, the preferences included.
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
        settingsProblem,
        showNotifications,
        toolsDownload,
        toolsDownloadFailure,
    };

    explicit ControllerState(std::function<void(Property)> changed)
        : changed_(std::move(changed))
    {
    }

    const QString& code() const { return code_; }
    void setCode(const QString& value) { assign(code_, value, Property::code); }
    const QString& pairingAddress() const { return pairingAddress_; }
    void setPairingAddress(const QString& value)
    {
        assign(pairingAddress_, value, Property::pairingAddress);
    }
    const QString& connectionAddress() const { return connectionAddress_; }
    void setConnectionAddress(const QString& value)
    {
        assign(connectionAddress_, value, Property::connectionAddress);
    }
    bool showPairing() const { return showPairing_; }
    void setShowPairing(bool value) { assign(showPairing_, value, Property::showPairing); }
    bool showPairingAddress() const { return showPairingAddress_; }
    void setShowPairingAddress(bool value)
    {
        assign(showPairingAddress_, value, Property::showPairingAddress);
    }
    bool showPairingCodeError() const { return showPairingCodeError_; }
    void setShowPairingCodeError(bool value)
    {
        assign(showPairingCodeError_, value, Property::showPairingCodeError);
    }
    bool showManual() const { return showManual_; }
    void setShowManual(bool value) { assign(showManual_, value, Property::showManual); }
    // A connection operation runs.
    bool busy() const { return busy_; }
    void setBusy(bool value) { assign(busy_, value, Property::busy); }
    // A mirror process runs.
    bool mirroring() const { return mirroring_; }
    void setMirroring(bool value) { assign(mirroring_, value, Property::mirroring); }
    const MirrorStatus& status() const { return status_; }
    void setStatus(const MirrorStatus& value) { assign(status_, value, Property::status); }
    // The remembered phone's name: a phone is known.
    const std::optional<QString>& deviceName() const { return deviceName_; }
    void setDeviceName(std::optional<QString> value)
    {
        assign(deviceName_, std::move(value), Property::deviceName);
    }
    bool shortcutAvailable() const { return shortcutAvailable_; }
    void setShortcutAvailable(bool value)
    {
        assign(shortcutAvailable_, value, Property::shortcutAvailable);
    }
    // At least one external display is attached.
    bool secondaryDisplayAvailable() const { return secondaryDisplayAvailable_; }
    void setSecondaryDisplayAvailable(bool value)
    {
        assign(secondaryDisplayAvailable_, value, Property::secondaryDisplayAvailable);
    }
    const std::optional<MirrorExit>& lastMirrorExit() const { return lastMirrorExit_; }
    void setLastMirrorExit(std::optional<MirrorExit> value)
    {
        assign(lastMirrorExit_, std::move(value), Property::lastMirrorExit);
    }
    // The user wants a mirror on screen: it is restored after interruptions.
    bool wantsMirror() const { return wantsMirror_; }
    void setWantsMirror(bool value) { assign(wantsMirror_, value, Property::wantsMirror); }
    const std::optional<ToolsReport>& toolsReport() const { return toolsReport_; }
    void setToolsReport(std::optional<ToolsReport> value)
    {
        assign(toolsReport_, std::move(value), Property::toolsReport);
    }
    // How far the tools' download is, while one runs.
    const std::optional<ToolsInstallation::Progress>& toolsDownload() const
    {
        return toolsDownload_;
    }
    void setToolsDownload(std::optional<ToolsInstallation::Progress> value)
    {
        assign(toolsDownload_, value, Property::toolsDownload);
    }
    // Why the last download failed, until the next one starts.
    const std::optional<ToolsInstallFailure>& toolsDownloadFailure() const
    {
        return toolsDownloadFailure_;
    }
    void setToolsDownloadFailure(std::optional<ToolsInstallFailure> value)
    {
        assign(toolsDownloadFailure_, std::move(value), Property::toolsDownloadFailure);
    }
    const std::optional<PairingQRCode>& pairingQRCode() const { return pairingQRCode_; }
    void setPairingQRCode(std::optional<PairingQRCode> value)
    {
        assign(pairingQRCode_, std::move(value), Property::pairingQRCode);
    }

    // The end of the recovery's current fast-retry window; not published.
    std::optional<Clock::TimePoint> recoveryDeadline;

    // Nothing runs or is wanted: no flow, no mirror, no mirror asked for.
    bool idle() const { return !busy_ && !mirroring_ && !wantsMirror_; }
    // The status that describes the idle state: tools that stop a mirror,
    // else ready with a phone known, else an adb that cannot pair, else the
    // first connection.
    MirrorStatus idleStatus() const;
    // Taken away only by a tools check that found adb too old to pair.
    bool pairingAvailable() const { return !toolsReport_ || toolsReport_->canPair(); }
    // Taken away only by a tools check that found a scrcpy without the
    // keyboard mode; a launch then leaves its option out.
    bool physicalKeyboardAvailable() const
    {
        return !toolsReport_ || toolsReport_->keyboardOption();
    }

    // Tells `changed` of a property held elsewhere (the preferences).
    void notify(Property property) { changed_(property); }

private:
    template <typename V>
    void assign(V& field, V value, Property property)
    {
        field = std::move(value);
        changed_(property);
    }

    std::function<void(Property)> changed_;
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
    bool wantsMirror_ = false;
    std::optional<ToolsReport> toolsReport_;
    std::optional<PairingQRCode> pairingQRCode_;
    std::optional<ToolsInstallation::Progress> toolsDownload_;
    std::optional<ToolsInstallFailure> toolsDownloadFailure_;
};

} // namespace lumatra
