#pragma once

#include <QStringList>

namespace lumatra {

// The user's five choices for one mirror launch, in this order.
struct MirroringOptions {
    bool preferExternalDisplay = false; // placement only: gives no option word
    bool physicalKeyboard = false;
    bool audio = false;
    bool turnScreenOff = false;
    bool alwaysOnTop = false;

    // The option words for scrcpy: the keyboard mode (unless this scrcpy has
    // no such option: it came with 2.4), then the others that apply, in a
    // fixed order.
    QStringList arguments(bool keyboardOption = true) const;

    friend bool operator==(const MirroringOptions&, const MirroringOptions&) = default;
};

} // namespace lumatra
