#pragma once

#include "ConnectionOperation.h"
#include "ControllerState.h"
#include "MirrorSession.h"
#include "PhoneSearch.h"
#include "Preferences.h"
#include "RememberedPhoneStore.h"
#include "async/Clock.h"
#include "async/Operation.h"
#include "async/Task.h"
#include "tools/adb/ToolLayer.h"

namespace lumatra {

// Brings a wanted mirror back: the recovery loop (every second during the
// fast-retry window, then every 15 s until the phone answers or the user
// gives up), the health check after a wake or a network change, and the
// reactions to sleep, wake, the network and the displays.
//
// Main thread only. The loop runs as the connection operation; the health
// check is an operation of its own. Neither outlives this object.
class Recovery {
public:
    struct Setup {
        ToolLayer& tools;
        Clock& clock;
        ControllerState& state;
        const Preferences& preferences;
        RememberedPhoneStore& store;
        MirrorSession& session;
        ConnectionOperation& operation;
        PhoneSearch& search;
        Clock::Duration fastRetryDuration;
    };

    explicit Recovery(Setup setup);
    ~Recovery();
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;

    enum class Start {
        now,
        // A mirror just died at once: the loop pauses first as after any
        // failed attempt (1 s in the fast window, 15 s after it).
        afterFailedAttempt,
    };

    // Starts the loop unless a mirror runs, an operation runs or no mirror
    // is wanted; waits instead for the external display or the network when
    // they are what is missing. The fast window goes on where one runs.
    void recover(Start start = Start::now);
    // Stops the mirror and all work on it; the mirror stays wanted and the
    // status says what it waits for.
    void suspend(const MirrorStatus& status);
    // Ends a running health check.
    void cancelHealthCheck() { healthCheck_.cancel(); }

    void willSleep();
    void didWake();
    void networkChanged(bool available);
    // The screen configuration changed: re-reads the displays.
    void displayChanged();
    void displayChanged(bool available, bool mirrorDisplayAvailable);

    bool sleeping() const { return sleeping_; }
    bool networkAvailable() const { return networkAvailable_; }

private:
    void checkAfterEnvironmentChange();
    // The health check's flow, and whether the mirror may run at all now.
    Task<void> checkHealth();
    bool environmentAllowsMirror() const;
    // The retry loop with its fixed fast-retry deadline, one attempt (true
    // once the mirror runs again), and the pause after the window.
    Task<void> loop(Clock::TimePoint deadline, Start start);
    Task<bool> attempt();
    Task<void> slowWait();

    ToolLayer& tools_;
    Clock& clock_;
    ControllerState& state_;
    const Preferences& preferences_;
    RememberedPhoneStore& store_;
    MirrorSession& session_;
    ConnectionOperation& operation_;
    PhoneSearch& search_;
    Clock::Duration fastRetryDuration_;
    Operation<void> healthCheck_;
    bool sleeping_ = false;
    bool networkAvailable_ = true;
};

} // namespace lumatra
