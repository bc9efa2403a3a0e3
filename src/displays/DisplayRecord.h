#pragma once

#include <QRect>
#include <QSizeF>
#include <QtGlobal>

namespace lumatra {

// One attached display as the window system reports it. `bounds` are in
// Qt's global logical coordinates: origin at the top-left of the virtual
// desktop, y down, the space the pointer position is given in.
struct DisplayRecord {
    quint32 number = 0;
    bool builtIn = false;
    bool main = false;
    QRect bounds;
    // Device pixels per logical pixel on this display (Qt's scale factor).
    qreal devicePixelRatio = 1;

    // `bounds` in device pixels, the X server's own, where other clients
    // (scrcpy through SDL) place their windows. Qt keeps a scaled screen's
    // top-left corner in device pixels and scales only its size.
    QRect pixelBounds() const
    {
        return {bounds.topLeft(), (QSizeF(bounds.size()) * devicePixelRatio).toSize()};
    }

    friend bool operator==(const DisplayRecord&, const DisplayRecord&) = default;
};

} // namespace lumatra
