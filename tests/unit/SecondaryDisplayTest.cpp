#include "displays/SecondaryDisplay.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

// A laptop panel with, to its right, a 2560-wide monitor and then a 1920-wide one.
const DisplayRecord panel{1, true, true, {0, 0, 1920, 1080}};
const DisplayRecord left{2, false, false, {1920, 0, 2560, 1440}};
const DisplayRecord right{3, false, false, {4480, 0, 1920, 1080}};

TEST(SecondaryDisplay, ChoosesTheExternalDisplay)
{
    struct Case {
        const char* label;
        DisplayLayout layout;
        QList<quint32> screens;
        std::optional<quint32> preferred;
    };
    const DisplayRecord panelNotMain{1, true, false, {0, 0, 1920, 1080}};
    const DisplayRecord monitorMadeMain{2, false, true, {1920, 0, 2560, 1440}};
    const DisplayRecord overlapping{4, false, false, {1920, 0, 1920, 1080}};
    const Case cases[] = {
        {"built-in panel only", {{panel}, QPoint(10, 10)}, {}, std::nullopt},
        {"external monitor made main", {{panelNotMain, monitorMadeMain}, QPoint(2000, 10)}, {},
         std::nullopt},
        {"pointer on the second", {{panel, left, right}, QPoint(5000, 500)}, {2, 3}, 3},
        {"pointer on the first pixel of the second", {{panel, left, right}, QPoint(4480, 0)},
         {2, 3}, 3},
        {"pointer on the last pixel of the first", {{panel, left, right}, QPoint(4479, 1439)},
         {2, 3}, 2},
        {"pointer on the built-in panel", {{right, panel, left}, QPoint(100, 100)}, {3, 2}, 3},
        {"pointer off every display", {{panel, left, right}, QPoint(-5, -5)}, {2, 3}, 2},
        {"overlapping bounds: first in order", {{panel, left, overlapping}, QPoint(2000, 10)},
         {2, 4}, 2},
        {"overlapping bounds, other order", {{panel, overlapping, left}, QPoint(2000, 10)},
         {4, 2}, 4},
        {"no pointer position", {{panel, right, left}, std::nullopt}, {3, 2}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QList<quint32> screens;
        for (const auto& display : SecondaryDisplay::screens(c.layout.displays))
            screens.push_back(display.number);
        EXPECT_EQ(screens, c.screens);
        const auto preferred = SecondaryDisplay::preferredScreen(c.layout);
        EXPECT_EQ(preferred ? std::optional(preferred->number) : std::nullopt, c.preferred);
    }
}

TEST(SecondaryDisplay, NumbersAndPanelsComeFromTheConnectorName)
{
    // FNV-1a reference values: the same connector keeps its number for good.
    EXPECT_EQ(SecondaryDisplay::number(QStringLiteral("a")), 0xe40c292cu);
    EXPECT_EQ(SecondaryDisplay::number(QStringLiteral("HDMI-1")), 0x1d804bc5u);
    EXPECT_EQ(SecondaryDisplay::number(QString()), std::nullopt);

    for (const char* name : {"eDP-1", "LVDS1", "DSI-1"})
        EXPECT_TRUE(SecondaryDisplay::isBuiltIn(QLatin1String(name))) << name;
    for (const char* name : {"HDMI-1", "DP-2", "DVI-I-1", "VGA-1", "screen", ""})
        EXPECT_FALSE(SecondaryDisplay::isBuiltIn(QLatin1String(name))) << name;
}

} // namespace
} // namespace lumatra
