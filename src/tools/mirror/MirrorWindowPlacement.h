#pragma once

#include "displays/DisplayLayout.h"

#include <QStringList>

#include <optional>

namespace lumatra::MirrorWindowPlacement {

// The external display for the mirror window: `last` again while it is still
// attached, so a restarted mirror returns to where it was; otherwise the
// preferred external display; none when there is no external display.
std::optional<DisplayRecord> display(const DisplayLayout& layout, std::optional<quint32> last);

// scrcpy's window position and height on `display`: a little in from its
// top-left corner, below where a desktop panel would be, and as tall as fits
// with room to spare, within 360 to 900. The width follows from the phone's
// aspect ratio. Those lengths are logical pixels; the arguments are device
// pixels, as SDL places windows on X11, so a scaled display gets the same
// layout and the window lands on the display meant.
QStringList arguments(const DisplayRecord& display);

// `words` without the window position (--window-x, --window-y), for a window
// system where no window may ask for one; its height stays.
QStringList withoutPosition(const QStringList& words);

} // namespace lumatra::MirrorWindowPlacement
