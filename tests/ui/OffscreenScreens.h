#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace lumatra::testing {

// A screen of Qt's offscreen platform, named like a connector ("eDP-1", "HDMI-1").
struct OffscreenScreen {
    QString name;
    QRect geometry;
};

// Makes `screens` the attached screens, the first one primary, as a plug or
// unplug would: Qt reports every screen that comes and goes. Needs the
// offscreen platform.
void attachScreens(const QList<OffscreenScreen>& screens);

} // namespace lumatra::testing
