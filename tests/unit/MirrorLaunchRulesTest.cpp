#include "tools/MirrorWindowPlacement.h"
#include "tools/MirroringOptions.h"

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

TEST(MirrorWindowPlacement, PlacesTheWindowOnTheDisplay)
{
    struct Case {
        QRect bounds;
        QStringList words;
    };
    const Case cases[] = {
        {{1920, 0, 2560, 1080}, {"--window-x=1962", "--window-y=68", "--window-height=900"}},
        {{0, 0, 800, 400}, {"--window-x=42", "--window-y=68", "--window-height=360"}},
        {{0, 0, 1600, 1000}, {"--window-x=42", "--window-y=68", "--window-height=850"}},
        {{-1920, -1080, 1920, 1080},
         {"--window-x=-1878", "--window-y=-1012", "--window-height=900"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        EXPECT_EQ(MirrorWindowPlacement::arguments(c.bounds), c.words);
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

} // namespace
} // namespace lumatra
