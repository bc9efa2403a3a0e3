// `lumatra --install-tools` from an installed copy: the progress lines, the
// result line and the tools check after it, against a release server on loopback.

#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "support/release/ReleaseServer.h"
#include "tools/process/CommandExecution.h"

#include <QFile>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

class InstallTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running());
        program_ = folder.installApplication();
        folder.useFake("adb", testing::prints("Android Debug Bridge version 1.0.41\n"
                                              "Version 29.0.6-debian\n"));
        folder.remove("scrcpy");
        QFile::remove(folder.toolPath("scrcpy-server"));
    }

    CommandResult install(const QString& url, const QString& sha256)
    {
        Environment environment = folder.environment();
        environment.insert("LANGUAGE", "en");
        environment.insert("XDG_CONFIG_HOME", folder.home() + "/config");
        environment.insert("LUMATRA_TOOLS_URL", url);
        environment.insert("LUMATRA_TOOLS_SHA256", sha256);
        const QStringList arguments{"--install-tools"};
        auto outcome = testing::runToEnd(
            CommandExecution::run(program_, arguments, environment, std::nullopt, 60s), 70s);
        EXPECT_TRUE(outcome && outcome->succeeded());
        return outcome && outcome->succeeded() ? outcome->get() : CommandResult{-1, {}};
    }

    testing::ReleaseServer server;
    testing::AppFolder folder;
    QString program_;
};

TEST_F(InstallTools, PrintsItsProgressThenChecksTheInstalledTools)
{
    const QString tools = folder.home() + "/data/Lumatra/tools";
    const CommandResult result = install(server.url("release.tar.gz"), server.addRelease("release.tar.gz"));
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    // What it prints, without the log (on stderr where no journal listens).
    QStringList lines;
    for (const QString& line : result.output.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith("lumatra: "))
            lines << line;
    ASSERT_GE(lines.size(), 3) << result.output.toStdString();
    EXPECT_TRUE(lines.front().startsWith("Downloading scrcpy 3.3.4: ")) << "not a terminal: a line each";
    EXPECT_TRUE(lines.contains("scrcpy 3.3.4 and its adb are installed in " + tools + "."))
        << result.output.toStdString();
    EXPECT_TRUE(lines.contains("adb 36.0 and scrcpy 3.3.4 are ready.")) << result.output.toStdString();
    EXPECT_EQ(lines.back(), "Tools in use: your tools folder, " + tools + ".");
}

TEST_F(InstallTools, AFailureIsOneLineAndStatusOne)
{
    server.addRelease("release.tar.gz");
    const CommandResult result = install(server.url("missing.tar.gz"), QString(64, u'0'));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.endsWith("\nThe download server answered with error 404. Try again "
                                       "later.\n") ||
                result.output == "The download server answered with error 404. Try again later.\n")
        << result.output.toStdString();
    EXPECT_FALSE(result.output.contains("Downloading")) << "no progress before the first bytes";
    EXPECT_FALSE(QFile::exists(folder.home() + "/data/Lumatra/tools"));
}

} // namespace
} // namespace lumatra
