// `lumatra --check-tools` run from an application folder of fake tools.

#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "tools/process/CommandExecution.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::prints;

class CheckTools : public ::testing::Test {
protected:
    // The program finds its tools beside itself, so it runs from a copy.
    void SetUp() override { program_ = folder.installApplication(); }

    CommandResult check()
    {
        Environment environment = folder.environment();
        environment.insert("LANGUAGE", "en");
        environment.insert("XDG_CONFIG_HOME", folder.home() + "/config");
        const QStringList arguments{"--check-tools"};
        auto outcome = testing::runToEnd(
            CommandExecution::run(program_, arguments, environment, std::nullopt, 30s), 40s);
        EXPECT_TRUE(outcome && outcome->succeeded());
        return outcome && outcome->succeeded() ? outcome->get() : CommandResult{-1, {}};
    }

    testing::AppFolder folder;
    QString program_;
};

TEST_F(CheckTools, SucceedsWhenAMirrorCanRunEvenIfPairingCannot)
{
    folder.useFake("adb", prints("Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\n"));
    folder.useFake("scrcpy", prints("scrcpy 2.4 <https://github.com/Genymobile/scrcpy>\n"));
    const CommandResult result = check();
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.startsWith("adb 29.0.6 (" + folder.toolPath("adb") + ") cannot pair"))
        << result.output.toStdString();
}

// An installed Lumatra says what is wrong and what this user can do, never
// where to put a file in the package manager's folder.
TEST_F(CheckTools, FailsAndOffersTheDownloadWhenScrcpyIsMissing)
{
    folder.useFake("adb", prints("Android Debug Bridge version 1.0.41\nVersion 35.0.2-12147458\n"));
    folder.remove("scrcpy");
    const CommandResult result = check();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output,
              QStringLiteral("scrcpy is missing (%1), so no mirror can open.\n"
                             "Choose “Get scrcpy” to download scrcpy 3.3.4 with a matching adb "
                             "into your tools folder, or run lumatra --install-tools.\n"
                             "Tools in use: Lumatra's own folder, %2.\n")
                  .arg(folder.toolPath("scrcpy"), folder.path()));
}

} // namespace
} // namespace lumatra
