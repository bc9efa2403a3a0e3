#include "tools/mirror/MirrorWindowPlacement.h"
#include "tools/mirror/MirrorWindowSystem.h"
#include "tools/mirror/MirroringOptions.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(MirroringOptions, GivesTheOptionWordsInOrder)
{
    struct Case {
        const char* label;
        MirroringOptions options;
        QStringList words;
        bool keyboardOption = true;
    };
    const Case cases[] = {
        {"all false", {false, false, false, false, false},
         {"--keyboard=sdk", "--no-audio"}},
        {"all true", {true, true, true, true, true},
         {"--keyboard=uhid", "--turn-screen-off", "--always-on-top"}},
        {"external display and screen off", {true, false, true, true, false},
         {"--keyboard=sdk", "--turn-screen-off"}},
        {"physical keyboard, silent, on top", {false, true, false, false, true},
         {"--keyboard=uhid", "--no-audio", "--always-on-top"}},
        {"a scrcpy without the keyboard option", {false, true, false, true, false},
         {"--no-audio", "--turn-screen-off"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.options.arguments(c.keyboardOption), c.words);
    }
}

// Bounds are Qt's logical ones; on a scaled display Qt keeps the top-left
// corner in device pixels and divides the size, and scrcpy wants device pixels.
TEST(MirrorWindowPlacement, PlacesTheWindowOnTheDisplayInDevicePixels)
{
    struct Case {
        QRect bounds;
        qreal scale;
        QStringList words;
    };
    const Case cases[] = {
        {{1920, 0, 2560, 1080}, 1, {"--window-x=1962", "--window-y=68", "--window-height=900"}},
        {{0, 0, 800, 400}, 1, {"--window-x=42", "--window-y=68", "--window-height=360"}},
        {{0, 0, 1600, 1000}, 1, {"--window-x=42", "--window-y=68", "--window-height=850"}},
        {{-1920, -1080, 1920, 1080}, 1,
         {"--window-x=-1878", "--window-y=-1012", "--window-height=900"}},
        // 2880x1620 device pixels right of a 1920-pixel panel.
        {{1920, 0, 1920, 1080}, 1.5, {"--window-x=1983", "--window-y=102", "--window-height=1350"}},
        {{0, 0, 800, 400}, 1.5, {"--window-x=63", "--window-y=102", "--window-height=540"}},
        {{0, 0, 1067, 667}, 1.5, {"--window-x=63", "--window-y=102", "--window-height=776"}},
        // 3840x2160 device pixels, right of and then left of the main display.
        {{1920, 0, 1920, 1080}, 2, {"--window-x=2004", "--window-y=136", "--window-height=1800"}},
        {{-3840, 0, 1920, 1080}, 2, {"--window-x=-3756", "--window-y=136", "--window-height=1800"}},
        {{0, 0, 1280, 600}, 2, {"--window-x=84", "--window-y=136", "--window-height=900"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        const DisplayRecord display{2, false, false, c.bounds, c.scale};
        EXPECT_EQ(MirrorWindowPlacement::arguments(display), c.words);
    }
}

TEST(MirrorWindowPlacement, ReturnsToTheLastDisplayWhileItIsAttached)
{
    const DisplayRecord panel{1, true, true, {0, 0, 1920, 1080}};
    const DisplayRecord first{2, false, false, {1920, 0, 1920, 1080}};
    const DisplayRecord second{3, false, false, {3840, 0, 1920, 1080}};
    const QPoint onFirst(2000, 10), onSecond(4000, 10);

    struct Launch {
        const char* label;
        DisplayLayout layout;
        std::optional<quint32> chosen;
    };
    const Launch launches[] = {
        {"first launch: under the pointer", {{panel, first, second}, onFirst}, 2},
        {"relaunch: pointer moved, same display", {{panel, first, second}, onSecond}, 2},
        {"that display unplugged: the preferred one", {{panel, second}, onFirst}, 3},
        {"it is back: stays on the newer choice", {{panel, first, second}, onFirst}, 3},
        {"no external display", {{panel}, onFirst}, std::nullopt},
        {"last one made main: the other", {{panel, {3, false, true, second.bounds}, first},
                                           onSecond}, 2},
    };
    std::optional<quint32> last;
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.label);
        const auto display = MirrorWindowPlacement::display(launch.layout, last);
        EXPECT_EQ(display ? std::optional(display->number) : std::nullopt, launch.chosen);
        if (display)
            last = display->number;
    }
}

TEST(MirrorWindowSystem, SendsTheMirrorThroughXwaylandWhereThereIsOne)
{
    struct Case {
        const char* label;
        Environment environment;
        MirrorWindowSystem windows;
    };
    const Case cases[] = {
        {"Wayland session with Xwayland",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {"x11", true}},
        {"Wayland without a session type",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}},
         {"x11", true}},
        {"Wayland session without Xwayland",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         {"wayland", false}},
        {"X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, {"", true}},
        {"X11 session with a stray WAYLAND_DISPLAY",
         {{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
         {"", true}},
        {"bare X server", {{"DISPLAY", ":5"}}, {"", true}},
        {"the user's own choice: x11",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "w"}, {"SDL_VIDEODRIVER", "x11"}},
         {"", true}},
        {"the user's own choice: wayland",
         {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}, {"SDL_VIDEODRIVER", "wayland"}},
         {"", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MirrorWindowSystem::of(c.environment), c.windows);
    }
    EXPECT_EQ(MirrorWindowPlacement::withoutPosition(
                  {"--always-on-top", "--window-x=1962", "--window-y=68", "--window-height=900"}),
              (QStringList{"--always-on-top", "--window-height=900"}));
}

} // namespace
} // namespace lumatra
