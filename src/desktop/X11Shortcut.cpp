#include "X11Shortcut.h"

#include "X11ShortcutKey.h"

#include <xcb/xcb.h>
// xkb.h names a field `explicit`, which C++ reserves: renamed while it is read.
#ifdef __clang__
#pragma clang diagnostic push
// Hiding the keyword is the point, for this one C header and nothing else.
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#ifdef __clang__
#pragma clang diagnostic pop
#endif

#include <cstdlib>
#include <memory>

namespace lumatra {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Asks the server to report a held key as repeated presses without the
// releases in between, so a repeat can be told from a new press. Without
// XKB, each repeat counts as a press.
void askForDetectableRepeat(xcb_connection_t* connection)
{
    Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr));
    if (!use || !use->supported)
        return;
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    Reply<xcb_xkb_per_client_flags_reply_t>(xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
        nullptr));
}

} // namespace

X11Shortcut::X11Shortcut(QString display)
    : display_(std::move(display))
{
}

X11Shortcut::~X11Shortcut()
{
    stop();
}

bool X11Shortcut::start(const Reports& reports)
{
    if (connection_)
        return true;
    const QByteArray display = display_.toLocal8Bit();
    int screenNumber = 0;
    connection_ = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        disconnect();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        disconnect();
        return false;
    }
    root_ = screens.data->root;
    askForDetectableRepeat(connection_);

    bool grabbed = true;
    for (const std::uint16_t state : X11ShortcutKey::grabbedStates()) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(connection_, 0, root_, state, X11ShortcutKey::keycode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // BadAccess: another client holds this combination.
        if (Reply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie)); error)
            grabbed = false;
    }
    if (!grabbed) {
        ungrab();
        disconnect();
        return false;
    }
    reports_ = reports;
    held_ = false;
    watch_ = watchFd(xcb_get_file_descriptor(connection_), QSocketNotifier::Read,
                     [this] { readEvents(); });
    // Waiting for the replies may have queued events the notifier will not announce.
    readEvents();
    return true;
}

void X11Shortcut::stop()
{
    if (!connection_)
        return;
    ungrab();
    disconnect();
}

void X11Shortcut::readEvents()
{
    int presses = 0;
    while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        const auto type = event->response_type & ~0x80;
        if (type == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            if (X11ShortcutKey::matches(key->detail, key->state) && !held_) {
                held_ = true;
                ++presses;
            }
        } else if (type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event.get());
            if (key->detail == X11ShortcutKey::keycode)
                held_ = false;
        }
    }
    if (xcb_connection_has_error(connection_)) {
        // The server went away, and the grab with it.
        const auto lost = reports_.availabilityChanged;
        disconnect();
        if (lost)
            lost(false);
        return;
    }
    // Reported last: a report may stop this object.
    const auto pressed = reports_.pressed;
    for (int i = 0; i < presses && pressed; ++i)
        pressed();
}

void X11Shortcut::ungrab()
{
    for (const std::uint16_t state : X11ShortcutKey::grabbedStates())
        xcb_ungrab_key(connection_, X11ShortcutKey::keycode, root_, state);
    xcb_flush(connection_);
}

void X11Shortcut::disconnect()
{
    watch_.reset();
    xcb_disconnect(connection_);
    connection_ = nullptr;
    reports_ = {};
}

} // namespace lumatra
