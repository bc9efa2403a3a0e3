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

TEST(SecondaryDisplay, AnOutputKeepsItsNumberUnderBothQtPlatforms)
{
    // Recorded under mutter 43, sway 1.7 and KWin 5.27 (headless, Xwayland
    // 22.1) with QT_QPA_PLATFORM=wayland and =xcb: one output, two names.
    struct Output {
        const char* wayland;
        const char* xcb;
        QRect bounds;
    };
    const Output recorded[] = {
        {"Meta-0", "XWAYLAND0", {0, 0, 1280, 800}},
        {"Meta-1", "XWAYLAND1", {1280, 0, 1024, 768}},
        {"HEADLESS-1", "XWAYLAND0", {0, 0, 1280, 720}},
        {"HEADLESS-2", "XWAYLAND1", {1280, 0, 1920, 1080}},
        {"Virtual-0", "XWAYLAND0", {0, 0, 1280, 800}},
        {"Virtual-1", "XWAYLAND1", {1280, 0, 1280, 800}},
    };
    for (const auto& output : recorded) {
        SCOPED_TRACE(output.wayland);
        const auto native = SecondaryDisplay::number(QLatin1String(output.wayland),
                                                     QStringLiteral("wayland"), output.bounds);
        ASSERT_TRUE(native);
        EXPECT_EQ(SecondaryDisplay::number(QLatin1String(output.xcb), QStringLiteral("xcb"),
                                           output.bounds),
                  native);
        EXPECT_EQ(SecondaryDisplay::number(QLatin1String(output.wayland),
                                           QStringLiteral("wayland-egl"), output.bounds),
                  native);
    }
    // Outputs of one session stay apart.
    EXPECT_NE(SecondaryDisplay::number(QStringLiteral("Virtual-0"), QStringLiteral("wayland"),
                                       {0, 0, 1280, 800}),
              SecondaryDisplay::number(QStringLiteral("Virtual-1"), QStringLiteral("wayland"),
                                       {1280, 0, 1280, 800}));
    // X11 proper keeps the connector's number, the one every release gave.
    EXPECT_EQ(SecondaryDisplay::number(QStringLiteral("HDMI-1"), QStringLiteral("xcb"),
                                       {1920, 0, 2560, 1440}),
              0x1d804bc5u);
    EXPECT_EQ(SecondaryDisplay::number(QString(), QStringLiteral("wayland"), {0, 0, 10, 10}),
              std::nullopt);

    for (const char* name : {"XWAYLAND0", "XWAYLAND12"})
        EXPECT_TRUE(SecondaryDisplay::isXwaylandOutput(QLatin1String(name))) << name;
    for (const char* name : {"XWAYLAND", "xwayland0", "HEADLESS-1", "XWAYLAND0-1", ""})
        EXPECT_FALSE(SecondaryDisplay::isXwaylandOutput(QLatin1String(name))) << name;
}

} // namespace
} // namespace lumatra
