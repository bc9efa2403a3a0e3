#include "support/base/QtPrinting.h"
#include "tools/check/ToolsReport.h"

#include <gtest/gtest.h>

namespace lumatra {

inline void PrintTo(const ToolVersion& v, std::ostream* out)
{
    *out << v.text().toStdString();
}

namespace {

using State = ToolProbe::State;

TEST(ToolVersion, ReadsTheReleaseFromTheVersionCommand)
{
    const std::optional<ToolVersion> unreadable;
    const auto adb = &adbVersion;
    const auto scrcpy = &scrcpyVersion;
    const struct {
        std::optional<ToolVersion> (*parse)(const QString&);
        const char* label;
        QString output;
        std::optional<ToolVersion> version;
    } cases[] = {
        {adb, "Debian 12's archive (adb 29)",
         "Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\n"
         "Installed as /usr/lib/android-sdk/platform-tools/adb\n",
         ToolVersion{29, 0, 6}},
        {adb, "Debian 12's backports (adb 34)",
         "Android Debug Bridge version 1.0.41\nVersion 34.0.5-debian\n"
         "Installed as /usr/lib/android-sdk/platform-tools/adb\n"
         "Running on Linux 6.18.44-fc-v3296 (x86_64)\n",
         ToolVersion{34, 0, 5}},
        {adb, "platform-tools 35",
         "Android Debug Bridge version 1.0.41\nVersion 35.0.2-12147458\n"
         "Installed as /opt/platform-tools/adb\nRunning on Linux 6.1.0-18-amd64 (x86_64)\n",
         ToolVersion{35, 0, 2}},
        {adb, "first release that pairs, CRLF",
         "Android Debug Bridge version 1.0.41\r\nVersion 30.0.0-6374843\r\n",
         ToolVersion{30, 0, 0}},
        {adb, "packager's epoch",
         "Android Debug Bridge version 1.0.39\nVersion 1:8.1.0+r23-5~18.04\n",
         ToolVersion{8, 1, 0}},
        {adb, "old adb without a release line",
         "Android Debug Bridge version 1.0.39\nRevision debian\n", ToolVersion{1, 0, 39}},
        {adb, "1.0.41 alone tells nothing", "Android Debug Bridge version 1.0.41\n", unreadable},
        {adb, "release line wins over the bridge line",
         "Android Debug Bridge version 1.0.40\nVersion 28.0.2-debian\n", ToolVersion{28, 0, 2}},
        {adb, "release number needs digits",
         "Android Debug Bridge version 1.0.41\nVersion debian\n", unreadable},
        {adb, "a usage text", "adb: usage: unknown command version\n", unreadable},
        {adb, "empty", "", unreadable},
        {adb, "absurd numbers are not read", "Version 99999999999.0.0\n", unreadable},
        {adb, "an absurd later part ends the release before it", "\tVersion  35.1234567.2\n",
         ToolVersion{35, 0, 0}},
        {adb, "a bridge line with two parts is passed over",
         "Android Debug Bridge version 1.0\nAndroid Debug Bridge version 1.0.36\n",
         ToolVersion{1, 0, 36}},
        {scrcpy, "2.4 with its dependencies",
         "scrcpy 2.4 <https://github.com/Genymobile/scrcpy>\n\n"
         "Dependencies (compiled / linked):\n - SDL: 2.30.0 / 2.30.0\n"
         " - libavcodec: 60.31.102 / 60.31.102\n",
         ToolVersion{2, 4, 0}},
        {scrcpy, "3.1", "scrcpy 3.1 <https://github.com/Genymobile/scrcpy>\n",
         ToolVersion{3, 1, 0}},
        {scrcpy, "2.0", "scrcpy 2.0 <https://github.com/Genymobile/scrcpy>\n",
         ToolVersion{2, 0, 0}},
        {scrcpy, "Debian's 1.25", "scrcpy 1.25 <https://github.com/Genymobile/scrcpy>\n",
         ToolVersion{1, 25, 0}},
        {scrcpy, "old three-part form", "scrcpy 1.12.1\n\ndependencies:\n - SDL 2.0.10\n",
         ToolVersion{1, 12, 1}},
        {scrcpy, "git build", "scrcpy v2.4-12-g1a2b3c4 <https://github.com/Genymobile/scrcpy>\n",
         ToolVersion{2, 4, 0}},
        {scrcpy, "only the first line counts", "warning: something\nscrcpy 2.4\n", unreadable},
        {scrcpy, "another program", "adb 2.4\n", unreadable},
        {scrcpy, "empty", "", unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.parse(c.output), c.version);
    }
}

TEST(ToolVersion, ComparesPartByPartAndDropsAZeroPatch)
{
    EXPECT_LT((ToolVersion{29, 0, 6}), ToolsReport::adbPairing);
    EXPECT_LT((ToolVersion{2, 3, 1}), ToolsReport::scrcpyKeyboard);
    EXPECT_GT((ToolVersion{2, 10, 0}), ToolsReport::scrcpyKeyboard);
    EXPECT_EQ((ToolVersion{2, 4, 0}).text(), "2.4");
    EXPECT_EQ((ToolVersion{29, 0, 6}).text(), "29.0.6");
}

ToolProbe running(std::optional<ToolVersion> version)
{
    return {State::running, version};
}

ToolsReport report(ToolProbe adb, ToolProbe scrcpy, bool serverFile = true)
{
    return {.folder = "/app",
            .installation = {},
            .adbPath = "/app/libexec/lumatra/adb",
            .scrcpyPath = "/app/libexec/lumatra/scrcpy",
            .serverFilePath = "/app/share/lumatra/scrcpy-server",
            .adb = adb,
            .scrcpy = scrcpy,
            .serverFilePresent = serverFile};
}

TEST(ToolsReport, CapabilityTable)
{
    const ToolProbe adb35 = running(ToolVersion{35, 0, 2});
    const ToolProbe adb29 = running(ToolVersion{29, 0, 6});
    const ToolProbe adb30 = running(ToolVersion{30, 0, 0});
    const ToolProbe scrcpy24 = running(ToolVersion{2, 4, 0});
    const ToolProbe scrcpy23 = running(ToolVersion{2, 3, 1});
    const ToolProbe scrcpy125 = running(ToolVersion{1, 25, 0});
    const ToolProbe unknown = running(std::nullopt);
    const ToolProbe missing{State::missing, {}};
    const ToolProbe broken{State::broken, {}};
    const struct {
        const char* label;
        ToolsReport report;
        bool pair, keyboard, mirror;
        QStringList problems; // keys, in order
    } cases[] = {
        {"current tools", report(adb35, scrcpy24), true, true, true, {}},
        {"oldest that has it all", report(adb30, scrcpy24), true, true, true, {}},
        {"Debian's adb cannot pair", report(adb29, scrcpy24), false, true, true, {"tools.adb_old"}},
        {"scrcpy before 2.4 mirrors without the keyboard option",
         report(adb35, scrcpy23),
         true,
         false,
         true,
         {"tools.scrcpy_keyboard"}},
        {"scrcpy 1.x cannot mirror",
         report(adb35, scrcpy125),
         true,
         false,
         false,
         {"tools.scrcpy_old"}},
        {"unreadable versions are given the benefit of the doubt",
         report(unknown, unknown),
         true,
         true,
         true,
         {}},
        {"no scrcpy",
         report(adb29, missing),
         false,
         false,
         false,
         {"tools.adb_old", "tools.scrcpy_missing"}},
        {"nothing at all",
         report(missing, missing, false),
         false,
         false,
         false,
         {"tools.adb_missing", "tools.scrcpy_missing", "tools.server_missing"}},
        {"tools that do not run",
         report(broken, broken),
         false,
         false,
         false,
         {"tools.adb_broken", "tools.scrcpy_broken"}},
        {"no server file",
         report(adb35, scrcpy24, false),
         true,
         true,
         false,
         {"tools.server_missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.report.canPair(), c.pair);
        EXPECT_EQ(c.report.keyboardOption(), c.keyboard);
        EXPECT_EQ(c.report.mirrorUsable(), c.mirror);
        QStringList keys;
        bool anyBlocking = false;
        for (const auto& problem : c.report.problems()) {
            keys << problem.key;
            anyBlocking = anyBlocking || problem.blocking;
        }
        EXPECT_EQ(keys, c.problems);
        EXPECT_EQ(anyBlocking, !c.mirror) << "blocking findings are exactly what stops a mirror";
    }
}

TEST(ToolsReport, FindingsNameTheVersionAndThePlaceToMend)
{
    const auto problems =
        report(running(ToolVersion{29, 0, 6}), {State::missing, {}}, false).problems();
    ASSERT_EQ(problems.size(), 3);
    EXPECT_EQ(problems[0].arguments, (QStringList{"29.0.6", "/app/libexec/lumatra/adb"}));
    EXPECT_EQ(problems[1].arguments, (QStringList{"/app/libexec/lumatra/scrcpy"}));
    EXPECT_EQ(problems[2].arguments, (QStringList{"/app/share/lumatra/scrcpy-server"}));
}

} // namespace
} // namespace lumatra
