#pragma once

#include "PrivateBus.h"
#include "XServer.h"

namespace lumatra::testing {

// A desktop session with a tray: a private X server, its session bus and a
// tray host (the StatusNotifierWatcher stand-in) on that bus. Setup steps
// throw std::runtime_error saying what failed.
class TraySession {
public:
    // Why no such session can run here (one line), or none.
    static std::optional<QString> unavailableReason();

    explicit TraySession(QSize screen = {1280, 800});

    XServer x;
    PrivateBus bus;
};

} // namespace lumatra::testing
