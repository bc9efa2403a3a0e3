#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/controller/ControllerTest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumatra {
namespace {

using testing::waitUntil;

class ControllerTools : public testing::ControllerTest {
protected:
    // The check finds `adb` and `scrcpy` at these versions, the server file there.
    void toolsAre(std::optional<ToolVersion> adb, std::optional<ToolVersion> scrcpy)
    {
        const auto probe = [](std::optional<ToolVersion> v) {
            return v ? ToolProbe{ToolProbe::State::running, v} : ToolProbe{};
        };
        model();
        auto& report = tools_->toolsReport;
        report.adbPath = "/a/adb";
        report.scrcpyPath = "/a/scrcpy";
        report.serverFilePath = "/a/scrcpy-server";
        report.adb = probe(adb);
        report.scrcpy = probe(scrcpy);
        report.serverFilePresent = true;
    }

    // Runs one check to its end.
    void check()
    {
        const auto reports = [&] {
            return std::count(notices_.begin(), notices_.end(), MirrorModel::Property::toolsReport);
        };
        const auto before = reports();
        model().checkTools();
        ASSERT_TRUE(waitUntil([&] { return reports() > before; }));
        EXPECT_EQ(model().toolsReport(), tools_->toolsReport);
    }
};

const ToolVersion adb29{29, 0, 6}, adb35{35, 0, 2}, scrcpy24{2, 4, 0};

TEST_F(ControllerTools, TheIdleStatusTellsWhatStopsAMirrorOrAFirstPairing)
{
    const std::optional<ToolVersion> missing;
    const struct {
        const char* label;
        bool remembered;
        std::optional<ToolVersion> adb, scrcpy;
        const char* status;
    } cases[] = {
        {"all there", false, adb35, scrcpy24, "status.first_connection"},
        {"no scrcpy", true, adb35, missing, "error.tools"},
        {"old adb, nothing paired yet", false, adb29, scrcpy24, "error.pairing_unsupported"},
        {"old adb, a phone already paired", true, adb29, scrcpy24, "status.ready"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        model_.reset();
        if (c.remembered)
            storeSetting("lastDeviceModel", "Pixel 8");
        else
            QFile::remove(settingsPath());
        toolsAre(c.adb, c.scrcpy);
        check();
        EXPECT_EQ(model().status().key(), c.status);
        EXPECT_EQ(model().pairingAvailable(), c.adb == adb35);
    }
}

TEST_F(ControllerTools, AFindingWaitsUntilNothingElseIsShown)
{
    storeSetting("lastDeviceModel", "Pixel 8");
    toolsAre(adb35, std::nullopt);
    mirrorRunningFor(std::chrono::seconds(5));
    check();
    EXPECT_EQ(model().status().key(), "status.mirroring") << "a running mirror is not overwritten";

    model().closeMirror();
    EXPECT_EQ(model().status().key(), "error.tools") << "once idle, the finding shows";

    model().operation().fail(MirrorError::noDevice);
    check();
    EXPECT_EQ(model().status().key(), "error.no_device") << "an unseen error stays";
}

} // namespace
} // namespace lumatra
