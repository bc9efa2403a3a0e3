// The pure rules of getting the tools: which members an archive may unpack,
// the helper's messages, which release address is acceptable, which place's
// tools are used and what the user is advised.

#include "controller/text/ToolsReportText.h"
#include "support/base/QtPrinting.h"
#include "tools/check/AppInstallation.h"
#include "tools/check/ToolsReport.h"
#include "tools/fetch/ArchiveMember.h"
#include "tools/install/InstallerMessage.h"
#include "tools/install/ToolsRelease.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using Type = ArchiveMember::Type;

TEST(ArchiveMember, OnlyWhatStaysInsideTheFolderIsUnpacked)
{
    const struct {
        ArchiveMember member;
        std::optional<QString> path;
    } cases[] = {
        {{"scrcpy-linux-x86_64-v3.3.4/scrcpy", Type::file, {}},
         QString("scrcpy-linux-x86_64-v3.3.4/scrcpy")},
        {{"./scrcpy-linux-x86_64-v3.3.4/", Type::directory, {}},
         QString("scrcpy-linux-x86_64-v3.3.4")},
        {{"./", Type::directory, {}}, QString()},
        {{"a//b/./c", Type::file, {}}, QString("a/b/c")},
        {{"/etc/passwd", Type::file, {}}, std::nullopt},
        {{"../escape", Type::file, {}}, std::nullopt},
        {{"a/../../escape", Type::file, {}}, std::nullopt},
        {{"a/../b", Type::file, {}}, std::nullopt},
        {{"./", Type::file, {}}, std::nullopt},
        {{"", Type::file, {}}, std::nullopt},
        {{"a/link", Type::symlink, "scrcpy"}, QString("a/link")},
        {{"a/link", Type::symlink, "sub/./scrcpy"}, QString("a/link")},
        {{"a/link", Type::symlink, "../b"}, std::nullopt},
        {{"a/link", Type::symlink, "/usr/bin/adb"}, std::nullopt},
        {{"a/link", Type::symlink, "."}, std::nullopt},
        {{"a/hard", Type::hardlink, {}}, std::nullopt},
        {{"a/device", Type::other, {}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member.path.toStdString() + " -> " + c.member.linkTarget.toStdString());
        EXPECT_EQ(c.member.safePath(), c.path);
    }
}

TEST(InstallerMessage, LinesReadBackAsWritten)
{
    const InstallerMessage messages[] = {
        InstallerMessage::progress(0, -1),
        InstallerMessage::progress(1048576, 11534336),
        InstallerMessage::failed(ToolsInstallFailure::checksum),
        InstallerMessage::failed(ToolsInstallFailure::httpStatus, "404"),
        InstallerMessage::failed(ToolsInstallFailure::unsafeMember, "../../.bashrc"),
        InstallerMessage::installed("/home/u/.local/share/Lumatra/tools"),
    };
    for (const auto& message : messages) {
        const QByteArray line = message.line();
        SCOPED_TRACE(line.toStdString());
        ASSERT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(InstallerMessage::parse(line.chopped(1)), message);
    }
    EXPECT_EQ(InstallerMessage::failed(ToolsInstallFailure::offline, "a\nb").line(),
              "failed offline a b\n")
        << "a detail stays on its line";
    for (const char* line : {"", "progress", "progress 1", "progress x 2", "progress -2 5",
                             "failed", "failed no_such_kind", "installed", "QNetworkReply: x"})
        EXPECT_FALSE(InstallerMessage::parse(line)) << line;
}

TEST(ToolsRelease, OnlyHttpsOrThisMachinesLoopbackIsFetched)
{
    const ToolsRelease production = ToolsRelease::scrcpy();
    EXPECT_TRUE(production.acceptable());
    EXPECT_TRUE(production.url.startsWith("https://github.com/Genymobile/scrcpy/releases/"));
    const QString digest(64, u'a');
    const struct {
        const char* url;
        QString sha256;
        bool acceptable;
    } cases[] = {
        {"https://example.org/r.tar.gz", digest, true},
        {"http://127.0.0.1:8000/r.tar.gz", digest, true},
        {"http://[::1]:8000/r.tar.gz", digest, true},
        {"http://localhost:8000/r.tar.gz", digest, true},
        {"http://example.org/r.tar.gz", digest, false},
        {"http://127.0.0.1.example.org/r.tar.gz", digest, false},
        {"ftp://127.0.0.1/r.tar.gz", digest, false},
        {"file:///tmp/r.tar.gz", digest, false},
        {"https://example.org/r.tar.gz", QString(63, u'a'), false},
        {"https://example.org/r.tar.gz", QString(64, u'g'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ToolsRelease release = production;
        release.url = c.url;
        release.sha256 = c.sha256;
        EXPECT_EQ(release.acceptable(), c.acceptable);
    }
    const ToolsRelease moved = ToolsRelease::fromEnvironment(
        {{"LUMATRA_TOOLS_URL", "http://127.0.0.1:1/x"}, {"LUMATRA_TOOLS_SHA256", QString(64, u'B')}});
    EXPECT_EQ(moved.url, "http://127.0.0.1:1/x");
    EXPECT_EQ(moved.sha256, QString(64, u'b'));
    EXPECT_EQ(ToolsRelease::fromEnvironment({}).url, production.url);
}

const ToolProbe adb29{ToolProbe::State::running, ToolVersion{29, 0, 6}};
const ToolProbe adb36{ToolProbe::State::running, ToolVersion{36, 0, 0}};
const ToolProbe scrcpy23{ToolProbe::State::running, ToolVersion{2, 3, 0}};
const ToolProbe scrcpy334{ToolProbe::State::running, ToolVersion{3, 3, 4}};
const ToolProbe missing{};

ToolsReport tools(ToolsPlace::Kind place, ToolProbe adb, ToolProbe scrcpy,
                  AppInstallation installation = {})
{
    ToolsReport report;
    report.place = place;
    report.folder = place == ToolsPlace::Kind::user ? "/home/u/.local/share/Lumatra/tools" : "/usr";
    report.installation = installation;
    report.adb = adb;
    report.scrcpy = scrcpy;
    report.serverFilePresent = scrcpy.state != ToolProbe::State::missing;
    return report;
}

TEST(ToolsPlace, TheUsersFolderServesOnlyWhereItAllowsMore)
{
    using Kind = ToolsPlace::Kind;
    const struct {
        const char* label;
        ToolsReport application, user;
        Kind chosen;
    } cases[] = {
        {"a package's adb 29 and no scrcpy; a download", tools(Kind::application, adb29, missing),
         tools(Kind::user, adb36, scrcpy334), Kind::user},
        {"a bundle that mirrors but cannot pair; a download",
         tools(Kind::application, adb29, scrcpy334), tools(Kind::user, adb36, scrcpy334), Kind::user},
        {"an old scrcpy; a download", tools(Kind::application, adb36, scrcpy23),
         tools(Kind::user, adb36, scrcpy334), Kind::user},
        {"as good: the application folder", tools(Kind::application, adb36, scrcpy334),
         tools(Kind::user, adb36, scrcpy334), Kind::application},
        {"a broken download", tools(Kind::application, adb29, missing),
         tools(Kind::user, {ToolProbe::State::broken, {}}, {ToolProbe::State::broken, {}}),
         Kind::application},
        {"nothing anywhere", tools(Kind::application, missing, missing),
         tools(Kind::user, missing, missing), Kind::application},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ToolsReport::preferred(c.application, c.user).place, c.chosen);
    }
}

TEST(AppInstallation, ReadsTheSystemFromOsRelease)
{
    const auto debian = AppInstallation::from(
        false, "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n"
               "VERSION_CODENAME=bookworm\nID=debian\n",
        "x86_64");
    EXPECT_EQ(debian.kind, AppInstallation::Kind::package);
    EXPECT_EQ(debian.systemId, "debian");
    EXPECT_EQ(debian.systemVersion, "12");
    EXPECT_EQ(debian.systemCodename, "bookworm");
    const auto ubuntu = AppInstallation::from(true, "ID='ubuntu'\nVERSION_ID=24.04\n", "aarch64");
    EXPECT_EQ(ubuntu.kind, AppInstallation::Kind::buildTree);
    EXPECT_EQ(ubuntu.systemId, "ubuntu");
    EXPECT_EQ(ubuntu.systemVersion, "24.04");
    EXPECT_EQ(AppInstallation::from(false, "", "x86_64").systemId, "");
}

TEST(ToolsAdvice, SaysWhatThisUserCanDo)
{
    using Kind = ToolsPlace::Kind;
    const AppInstallation debian12{AppInstallation::Kind::package, "debian", "12", "bookworm",
                                   "x86_64"};
    const AppInstallation debian13{AppInstallation::Kind::package, "debian", "13", "trixie",
                                   "x86_64"};
    const AppInstallation fedora{AppInstallation::Kind::package, "fedora", "41", "", "x86_64"};
    const AppInstallation arm{AppInstallation::Kind::package, "debian", "12", "bookworm", "aarch64"};
    AppInstallation buildTree = debian12;
    buildTree.kind = AppInstallation::Kind::buildTree;
    ToolsReport linked = tools(Kind::application, adb36, missing, debian13);
    linked.scrcpyPackaged = true;
    ToolsReport linkedElsewhere = tools(Kind::application, adb36, missing, fedora);
    linkedElsewhere.scrcpyPackaged = true;
    const struct {
        const char* label;
        ToolsReport report;
        QStringList keys;
        bool download;
    } cases[] = {
        {"Debian 12 package: no scrcpy, adb 29", tools(Kind::application, adb29, missing, debian12),
         {"tools.advice.get", "tools.advice.backports_adb"}, true},
        {"Debian 12 package: a bundled scrcpy, adb 29",
         tools(Kind::application, adb29, scrcpy334, debian12),
         {"tools.advice.get", "tools.advice.backports_adb"}, true},
        {"Debian 13 package linking Debian's scrcpy, not installed", linked,
         {"tools.advice.get", "tools.advice.apt_scrcpy_backports"}, true},
        {"another system's package linking its scrcpy", linkedElsewhere,
         {"tools.advice.get", "tools.advice.apt_scrcpy"}, true},
        {"Fedora: no scrcpy", tools(Kind::application, adb36, missing, fedora),
         {"tools.advice.get"}, true},
        {"an old scrcpy", tools(Kind::application, adb36, scrcpy23, fedora), {"tools.advice.get"},
         true},
        {"not x86_64: the release would not run", tools(Kind::application, adb29, missing, arm),
         {"tools.advice.backports_adb"}, false},
        {"a build tree: its findings name the settings",
         tools(Kind::application, adb29, missing, buildTree), {"tools.advice.get"}, true},
        {"the user's broken download: nothing from the system",
         tools(Kind::user, adb29, missing, debian12), {"tools.advice.get"}, true},
        {"all there", tools(Kind::user, adb36, scrcpy334, debian12), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(toolsAdviceKeys(c.report), c.keys);
        EXPECT_EQ(toolsDownloadHelps(c.report), c.download);
    }
}

TEST(ToolsAdvice, LinesSayWhatIsWrongThenWhatToDoThenWhere)
{
    const auto key = [](const QString& key) { return "<" + key + ">"; };
    const AppInstallation package{AppInstallation::Kind::package, "fedora", "41", "", "x86_64"};
    AppInstallation buildTree = package;
    buildTree.kind = AppInstallation::Kind::buildTree;
    EXPECT_EQ(toolsReportLines(tools(ToolsPlace::Kind::application, adb36, missing, package), key),
              (QStringList{"<tools.scrcpy_missing.package>", "<tools.server_missing.package>",
                           "<tools.advice.get>", "<tools.place.application>"}));
    EXPECT_EQ(toolsReportLines(tools(ToolsPlace::Kind::application, adb36, missing, buildTree), key),
              (QStringList{"<tools.scrcpy_missing>", "<tools.server_missing>", "<tools.advice.get>",
                           "<tools.place.application>"}));
    EXPECT_EQ(toolsReportLines(tools(ToolsPlace::Kind::user, adb36, scrcpy334, package), key),
              (QStringList{"<tools.ready>", "<tools.place.user>"}));
}

TEST(ToolsDownloadText, ShowsBytesAndPercent)
{
    const auto en = [](const QString& key) {
        return key == "install.progress" ? QString("Downloading scrcpy %1: %2 of %3 (%4%)")
                                         : QString("Downloading scrcpy %1: %2");
    };
    EXPECT_EQ(toolsDownloadText({1200000, 11500000}, "3.3.4", en),
              "Downloading scrcpy 3.3.4: 1.2 MB of 11.5 MB (10%)");
    EXPECT_EQ(toolsDownloadText({640000, -1}, "3.3.4", en), "Downloading scrcpy 3.3.4: 640 KB");
    EXPECT_EQ(toolsDownloadText({0, 11500000}, "3.3.4", en),
              "Downloading scrcpy 3.3.4: 0 KB of 11.5 MB (0%)");
    EXPECT_EQ((ToolsInstallation::Progress{11500000, 11500000}.percent()), 100);
    EXPECT_EQ((ToolsInstallation::Progress{5, 0}.percent()), -1);
}

} // namespace
} // namespace lumatra
