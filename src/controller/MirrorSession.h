#pragma once

#include "ControllerState.h"
#include "Preferences.h"
#include "RememberedPhoneStore.h"
#include "async/Clock.h"
#include "async/Operation.h"
#include "async/Task.h"
#include "displays/DisplayLayout.h"
#include "tools/adb/ToolLayer.h"
#include "tools/adb/WirelessDevice.h"
#include "tools/mirror/MirrorExit.h"
#include "tools/mirror/MirrorProcess.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace lumatra {

// The mirror on screen: opening a phone (its identity read, the mirror
// launched, the phone remembered), stopping it, and what its end means. It
// owns the running mirror process and the choice of its display.
//
// Main thread only. Launch reports are posted through the event loop one at
// a time and dropped with the session; a stopped or replaced mirror's end is
// stale and reports nothing.
class MirrorSession {
public:
    // What to do after a mirror ended, by the lifecycle's rules.
    enum class Next {
        close,            // it ended cleanly: the user closed it
        retryFirstMirror, // adb was not ready yet for a phone just paired
        recover,          // it ended at once: a failed attempt of the running window
        recoverAnew,      // the phone dropped off after a while: a new window
        fail,             // anything else: error.mirror
    };

    struct Setup {
        ToolLayer& tools;
        Clock& clock;
        ControllerState& state;
        const Preferences& preferences;
        RememberedPhoneStore& store;
        std::function<DisplayLayout()> displays;
        // A mirror ended; `next` says what the lifecycle does now.
        std::function<void(Next next)> ended;
    };

    explicit MirrorSession(Setup setup);
    ~MirrorSession();
    MirrorSession(const MirrorSession&) = delete;
    MirrorSession& operator=(const MirrorSession&) = delete;

    // The rule: what a mirror's end means. `shortLived` when it ran under 5
    // s; `fastWindow` while a recovery's fast-retry window runs;
    // `shortLivedBefore` counts the short-lived ends right before this one.
    static Next next(const MirrorExit& exit, bool shortLived, bool retryAfterPairing,
                     bool fastWindow, int shortLivedBefore = 0);
    // Short-lived ends in a row after which a mirror is no longer retried.
    static constexpr int shortLivedLimit = 3;

    // Mirrors `device` and records it as the remembered phone; nothing is
    // stored unless the launch succeeds. `pairedGUID` is what pairing
    // reported; `reopening` when `device` was found as the remembered phone
    // (MirrorError::wrongDevice when its serial says it is another).
    // `knownSerial` is the serial the search just read, so it is not asked
    // again; without it the phone is asked.
    Task<void> open(WirelessDevice device, std::optional<QString> pairedGUID, bool reopening,
                    bool retryAfterPairing, std::optional<QString> knownSerial = std::nullopt);
    // Starts the mirror for a phone connected through adb, with the options
    // the preferences give now; the state then shows it. Fails with
    // MirrorError::secondaryDisplayUnavailable (an external display is
    // preferred but none is attached) or startMirror's errors; nothing
    // changes then.
    void launch(const WirelessDevice& device, bool retryAfterPairing);
    // Ends the running mirror, if any; its end reports nothing.
    void stop();

    bool running() const { return static_cast<bool>(mirror_); }
    const std::optional<WirelessDevice>& activeDevice() const { return activeDevice_; }
    // The token of the current mirror: a stopped or replaced one has another.
    QUuid token() const { return mirrorID_; }

    // Opens the keyboard settings on the mirrored phone; the answer shows in
    // the status. Returns at once; a newer request replaces one under way.
    void openKeyboardSettings();

    // Whether an external display is attached now.
    bool externalDisplayAttached() const;
    // Whether the display the last mirror was placed on is still attached as
    // an external display; false before any such launch.
    bool mirrorDisplayStillAvailable() const;
    std::optional<quint32> lastExternalDisplay() const { return lastExternalDisplay_; }

private:
    void exited(QUuid token, const MirrorExit& result, Clock::TimePoint startedAt,
                bool retryAfterPairing);
    Task<void> requestKeyboardSettings(QUuid token, WirelessDevice device);

    ToolLayer& tools_;
    Clock& clock_;
    ControllerState& state_;
    const Preferences& preferences_;
    RememberedPhoneStore& store_;
    std::function<DisplayLayout()> displays_;
    std::function<void(Next)> ended_;
    std::unique_ptr<MirrorProcess> mirror_;
    std::optional<WirelessDevice> activeDevice_;
    QUuid mirrorID_;
    std::optional<quint32> lastExternalDisplay_;
    // Mirrors in a row that ended within 5 s of their launch; the user's own
    // open starts the count afresh.
    int shortLivedEnds_ = 0;
    Operation<void> keyboardSettings_;
    // The receiver of posted exit reports: they go with it.
    QObject reports_;
};

} // namespace lumatra
