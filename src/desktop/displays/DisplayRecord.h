#pragma once

#include <QRect>
#include <QtGlobal>

namespace lumatra {

// One attached display as the window system reports it. `bounds` are in
// global coordinates: origin at the top-left of the virtual desktop, y down,
// the space the pointer position is given in.
struct DisplayRecord {
    quint32 number = 0;
    bool builtIn = false;
    bool main = false;
    QRect bounds;

    friend bool operator==(const DisplayRecord&, const DisplayRecord&) = default;
};

} // namespace lumatra
