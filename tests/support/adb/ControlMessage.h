#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumatra::testing {

// One message the scrcpy 3.3.4 client sent on its control socket, as the
// phone's server reads it (app/src/control_msg.c writes them).
struct ControlMessage {
    enum Type : quint8 {
        injectKeycode = 0,
        injectText = 1,
        injectTouch = 2,
        injectScroll = 3,
        backOrScreenOn = 4,
        getClipboard = 8,
        setClipboard = 9,
        setDisplayPower = 10,
        uhidCreate = 12,
        uhidInput = 13,
        uhidDestroy = 14,
        openHardKeyboardSettings = 15,
        startApp = 16,
    };

    quint8 type = 0;
    QByteArray bytes; // the whole message, its type byte included

    // injectKeycode: the action (0 down, 1 up) and the Android keycode.
    int keyAction() const;
    quint32 keycode() const;
    // injectText and setClipboard: the text.
    QString text() const;
    // setDisplayPower: whether the display is to be on.
    bool displayOn() const;
    // uhidInput: the HID report.
    QByteArray report() const;

    // Takes the first whole message off `stream`; nothing while it is still
    // incomplete. A type this client never sends takes the rest whole.
    static std::optional<ControlMessage> take(QByteArray& stream);
};

} // namespace lumatra::testing
