#pragma once

#include "controller/MirrorPresentation.h"

#include <QIconEngine>

namespace lumatra {

// The phone Lumatra shows in the tray and the window, grey while idle, a
// green screen with a play mark while mirroring. Drawn at whatever size is
// asked: no picture file to read and no SVG engine to load, so the tray icon
// costs nothing before it is shown.
class PhonePicture : public QIconEngine {
public:
    using Kind = MirrorPresentation::Icon;

    static QIcon icon(Kind kind);

    explicit PhonePicture(Kind kind);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    // The sizes a tray host is handed the picture at.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;

private:
    Kind kind_;
};

} // namespace lumatra
