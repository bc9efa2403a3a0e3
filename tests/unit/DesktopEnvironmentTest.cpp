#include "desktop/DesktopEnvironment.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(DesktopEnvironment, IsReadFromTheSessionsDesktopNames)
{
    struct Case {
        const char* currentDesktop;
        DesktopEnvironment desktop;
    };
    // As GNOME, Ubuntu, Plasma, sway and Xfce sessions set XDG_CURRENT_DESKTOP.
    const Case cases[] = {
        {"GNOME", DesktopEnvironment::gnome},
        {"ubuntu:GNOME", DesktopEnvironment::gnome},
        {"GNOME-Classic:GNOME", DesktopEnvironment::gnome},
        {"KDE", DesktopEnvironment::kde},
        {"kde", DesktopEnvironment::kde},
        {"sway", DesktopEnvironment::other},
        {"XFCE", DesktopEnvironment::other},
        {"GNOME-Flashback", DesktopEnvironment::other},
        {"", DesktopEnvironment::other},
        {"::", DesktopEnvironment::other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopEnvironment(QLatin1String(c.currentDesktop)), c.desktop)
            << c.currentDesktop;
}

} // namespace
} // namespace lumatra
