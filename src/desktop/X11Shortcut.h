#pragma once

#include "ShortcutBackend.h"
#include "async/FdWatch.h"

#include <QString>

struct xcb_connection_t;

namespace lumatra {

// The shortcut as a passive key grab on the X root window. It keeps a
// connection of its own to the X server (not the toolkit's), read through a
// socket notifier on the main thread, so it works whatever Qt's platform is
// and costs nothing while no key is pressed.
//
// A combination another client already holds makes the grab fail
// (BadAccess): `start` then releases what it got and answers false. Holding
// the keys makes one press: the server is asked to report auto-repeat as
// presses without releases, and those are dropped.
class X11Shortcut : public ShortcutBackend {
public:
    // `display` like DISPLAY; empty: the DISPLAY of the environment.
    explicit X11Shortcut(QString display = {});
    ~X11Shortcut() override;

    bool start(const Reports& reports) override;
    void stop() override;

private:
    void readEvents();
    void ungrab();
    void disconnect();

    QString display_;
    Reports reports_;
    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    FdWatch watch_;
    bool held_ = false;
};

} // namespace lumatra
