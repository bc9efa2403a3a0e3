#pragma once

#include "DisplayRecord.h"

#include <QList>
#include <QPoint>

#include <optional>

namespace lumatra {

// What the display choices are made from: the displays in the system's order
// and the pointer position, which some platforms (Wayland) do not tell.
struct DisplayLayout {
    QList<DisplayRecord> displays;
    std::optional<QPoint> pointer;
};

} // namespace lumatra
