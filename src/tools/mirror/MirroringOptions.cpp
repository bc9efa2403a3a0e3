#include "MirroringOptions.h"

namespace lumatra {

QStringList MirroringOptions::arguments(bool keyboardOption) const
{
    // uhid hands the physical keyboard to the phone, so its own layout and
    // input methods apply; sdk injects characters and works on any phone.
    QStringList words;
    if (keyboardOption)
        words << (physicalKeyboard ? QStringLiteral("--keyboard=uhid")
                                   : QStringLiteral("--keyboard=sdk"));
    if (!audio)
        words << QStringLiteral("--no-audio");
    if (turnScreenOff)
        words << QStringLiteral("--turn-screen-off");
    if (alwaysOnTop)
        words << QStringLiteral("--always-on-top");
    return words;
}

} // namespace lumatra
