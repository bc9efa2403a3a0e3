#include "desktop/LaunchFlags.h"
#include "support/base/EventLoopWait.h"
#include "tools/process/CommandExecution.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

TEST(LaunchFlags, ParsesWholeArgumentsAndRefusesTheRest)
{
    struct Case {
        QStringList arguments;
        LaunchFlags expected;
    };
    auto flags = [](bool external, bool show, bool open) {
        LaunchFlags f;
        f.externalDisplay = external;
        f.showConnection = show;
        f.openMirror = open;
        return f;
    };
    auto failing = [](const char* error) {
        LaunchFlags f;
        f.error = QString::fromLatin1(error);
        return f;
    };
    LaunchFlags help;
    help.help = true;
    LaunchFlags version;
    version.version = true;
    LaunchFlags checkTools;
    checkTools.checkTools = true;
    const Case cases[] = {
        {{}, flags(false, false, false)},
        {{"--external-display", "--show-connection", "--open-mirror"}, flags(true, true, true)},
        {{"--open-mirror", "--open-mirror"}, flags(false, false, true)},
        {{"-session", "10d2f3a", "--open-mirror"}, flags(false, false, true)},
        {{"--help"}, help},
        {{"-h"}, help},
        {{"--version"}, version},
        {{"--check-tools"}, checkTools},
        {{"--open-mirror=yes"}, failing("unknown option '--open-mirror=yes'")},
        {{"--OPEN-MIRROR"}, failing("unknown option '--OPEN-MIRROR'")},
        {{"-platform", "wayland", "--display", ":1", "-style=fusion", "-reverse", "--open-mirror"},
         flags(false, false, true)},
        {{"--platform", "offscreen", "-qwindowtitle", "--open-mirror", "--show-connection"},
         flags(false, true, false)},
        {{"-session"}, failing("option '-session' needs a value")},
        {{"-platform"}, failing("option '-platform' needs a value")},
        {{"-platforms", "wayland"}, failing("unknown option '-platforms'")},
        {{"-style"}, failing("option '-style' needs a value")},
        {{"--show-connection", "phone"}, failing("unexpected argument 'phone'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const LaunchFlags parsed = LaunchFlags::parse(c.arguments);
        EXPECT_EQ(parsed.error, c.expected.error);
        if (c.expected.error.isEmpty()) {
            EXPECT_TRUE(parsed == c.expected);
        }
    }
}

TEST(LaunchFlags, HandsOverOnlyTheActionFlags)
{
    const LaunchFlags flags = LaunchFlags::parse({"--open-mirror", "--external-display", "--help"});
    EXPECT_EQ(flags.arguments(), (QStringList{"--external-display", "--open-mirror"}));
    const LaunchFlags handed = LaunchFlags::parse(flags.arguments());
    EXPECT_TRUE(handed.externalDisplay && handed.openMirror);
    EXPECT_FALSE(handed.help || handed.showConnection);
}

TEST(LaunchFlags, TheProgramExplainsItsCommandLine)
{
    auto run = [](const QStringList& arguments) {
        const Environment environment{{"PATH", "/usr/bin:/bin"}};
        auto outcome = testing::runToEnd(CommandExecution::run(QStringLiteral(LUMATRA_EXECUTABLE),
                                                               arguments, environment,
                                                               std::nullopt, 10s),
                                         15s);
        return outcome && outcome->succeeded() ? outcome->get() : CommandResult{-1, {}};
    };
    const CommandResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--external-display", "--show-connection", "--open-mirror"})
        EXPECT_TRUE(help.output.contains(QLatin1String(flag))) << flag;

    const CommandResult unknown = run({"--open-mirorr"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.output.contains(QStringLiteral("unknown option '--open-mirorr'")))
        << unknown.output.toStdString();
}

} // namespace
} // namespace lumatra
