// The tools check against the tools of an application folder: fake adbs and
// scrcpys that print what real releases print, and the adb the build found.

#include "controller/MirrorModel.h"
#include "tools/adb/ADBTools.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/process/AppFolder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::prints;
using testing::waitUntil;

const char* const adb29 = "Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\n"
                          "Installed as /usr/lib/android-sdk/platform-tools/adb\n";
const char* const adb35 = "Android Debug Bridge version 1.0.41\nVersion 35.0.2-12147458\n"
                          "Installed as /opt/platform-tools/adb\n";
const char* const scrcpy24 = "scrcpy 2.4 <https://github.com/Genymobile/scrcpy>\n";
const char* const scrcpy23 = "scrcpy 2.3.1 <https://github.com/Genymobile/scrcpy>\n";

class ToolsCheck : public ::testing::Test {
protected:
    MirrorModel& controller()
    {
        MirrorModel::Setup setup;
        auto tools =
            std::make_unique<ADBTools>(folder.path(), nullptr, Clock::system(), folder.environment());
        adb = tools.get();
        setup.tools = std::move(tools);
        setup.settingsPath = settings.filePath(QStringLiteral("Lumatra.conf"));
        setup.systemLanguages = QStringList{QStringLiteral("en")};
        setup.bundle = ResourceBundle{QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}};
        model = std::make_unique<MirrorModel>(std::move(setup));
        return *model;
    }

    // Runs a check through the controller and waits for its report.
    MirrorModel& checked()
    {
        MirrorModel& m = model ? *model : controller();
        m.checkTools();
        EXPECT_TRUE(waitUntil([&] { return m.toolsReport().has_value(); }, 20s));
        return m;
    }

    void TearDown() override
    {
        if (model)
            model->shutdown();
    }

    testing::AppFolder folder;
    ADBTools* adb = nullptr;
    QTemporaryDir settings;
    std::unique_ptr<MirrorModel> model;
};

TEST_F(ToolsCheck, AnAdbOlderThan30IsOfferedAsUnableToPair)
{
    folder.useFake(QStringLiteral("adb"), prints(adb29));
    folder.useFake(QStringLiteral("scrcpy"), prints(scrcpy24));
    MirrorModel& m = checked();

    EXPECT_FALSE(m.pairingAvailable());
    EXPECT_TRUE(m.physicalKeyboardAvailable());
    EXPECT_EQ(m.toolsReport()->adb.version, (ToolVersion{29, 0, 6}));
    EXPECT_EQ(m.status().key(), "error.pairing_unsupported");
    // An installed folder: what is wrong, then what to do, then where the tools are.
    const QStringList lines = m.toolsReportLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("adb 29.0.6 (" + folder.toolPath(QStringLiteral("adb")) +
                                    ") cannot pair"))
        << lines[0].toStdString();
    EXPECT_FALSE(lines.join(u' ').contains("-DLUMATRA_")) << "no build settings for a package";
    EXPECT_TRUE(lines[1].contains("“Get scrcpy”")) << lines[1].toStdString();
    EXPECT_EQ(lines.back(), "Tools in use: Lumatra's own folder, " + folder.path() + ".");

    // The version commands are all it ran: no server was needed.
    const auto runs = folder.records(QStringLiteral("adb"));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].value("argv").toArray(), QJsonArray{"version"});
    EXPECT_EQ(folder.records(QStringLiteral("scrcpy"))[0].value("argv").toArray(),
              QJsonArray{"--version"});
}

TEST_F(ToolsCheck, AnAdbOf35IsOfferedForPairing)
{
    folder.useFake(QStringLiteral("adb"), prints(adb35));
    folder.useFake(QStringLiteral("scrcpy"), prints(scrcpy24));
    MirrorModel& m = checked();

    EXPECT_TRUE(m.pairingAvailable());
    EXPECT_EQ(m.status().key(), "status.first_connection");
    EXPECT_EQ(m.toolsReportLines(),
              (QStringList{"adb 35.0.2 and scrcpy 2.4 are ready.",
                           "Tools in use: Lumatra's own folder, " + folder.path() + "."}));
}

TEST_F(ToolsCheck, MissingAndFailingToolsAreNamedWithTheirPlace)
{
    folder.useFake(QStringLiteral("adb"), prints("adb: something broke\n", 1));
    folder.remove(QStringLiteral("scrcpy"));
    folder.remove(QStringLiteral("scrcpy-server"));
    MirrorModel& m = checked();

    EXPECT_EQ(m.toolsReport()->adb.state, ToolProbe::State::broken);
    EXPECT_EQ(m.toolsReport()->scrcpy.state, ToolProbe::State::missing);
    EXPECT_EQ(m.status().key(), "error.tools") << "a plain start shows it at once";
    const QStringList lines = m.toolsReportLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(folder.toolPath(QStringLiteral("adb")) + " does not run"));
    EXPECT_TRUE(lines[1].contains(folder.toolPath(QStringLiteral("scrcpy"))));
    EXPECT_TRUE(lines[2].contains(folder.toolPath(QStringLiteral("scrcpy-server"))));

    // Mended: the next check (the window opening) clears the status.
    folder.useFake(QStringLiteral("adb"), prints(adb35));
    folder.useFake(QStringLiteral("scrcpy"), prints(scrcpy24));
    QFile server(folder.toolPath(QStringLiteral("scrcpy-server")));
    ASSERT_TRUE(server.open(QIODevice::WriteOnly));
    server.close();
    m.checkTools();
    EXPECT_TRUE(waitUntil([&] { return m.toolsReport()->mirrorUsable(); }));
    EXPECT_EQ(m.status().key(), "status.first_connection");
}

// What the build's adb says of itself, asked directly: its "Version" line and
// whether its help offers pairing and mDNS.
struct AdbSelfReport {
    ToolVersion version;
    bool offersPairing = false;
};

std::optional<AdbSelfReport> askRealAdb()
{
    const auto run = [](const QString& argument) {
        QProcess adb;
        adb.setProcessChannelMode(QProcess::MergedChannels);
        adb.start(QStringLiteral(LUMATRA_REAL_ADB), {argument});
        if (!adb.waitForFinished(20000)) {
            adb.kill();
            adb.waitForFinished();
        }
        return QString::fromUtf8(adb.readAll());
    };
    const auto match = QRegularExpression(QStringLiteral("\\nVersion (\\d+)\\.(\\d+)\\.(\\d+)"))
                           .match(run(QStringLiteral("version")));
    if (!match.hasMatch())
        return std::nullopt;
    const QString help = run(QStringLiteral("help"));
    return AdbSelfReport{
        {match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()},
        help.contains(QLatin1String("\n pair HOST")) &&
            help.contains(QLatin1String("\n mdns services"))};
}

TEST_F(ToolsCheck, ReadsTheBuildsOwnAdb)
{
    if (QStringLiteral(LUMATRA_REAL_ADB).isEmpty())
        GTEST_SKIP() << "the build found no adb";
    const auto itself = askRealAdb();
    ASSERT_TRUE(itself) << LUMATRA_REAL_ADB " printed no Version line";
    folder.useRealAdb();
    folder.useFake(QStringLiteral("scrcpy"), prints(scrcpy24));
    const auto report = testing::runToEnd(controller().tools().checkTools(), 20s);
    ASSERT_TRUE(report && report->succeeded());
    EXPECT_EQ(report->get().adb.state, ToolProbe::State::running);
    EXPECT_EQ(report->get().adb.version, itself->version);
    // The capability table agrees with what this adb offers.
    EXPECT_EQ(report->get().canPair(), itself->offersPairing)
        << "adb " << itself->version.text().toStdString();
    const bool toldTooOld = std::ranges::any_of(report->get().problems(), [](const auto& p) {
        return p.key == QLatin1String("tools.adb_old");
    });
    EXPECT_EQ(toldTooOld, !itself->offersPairing);
}

TEST_F(ToolsCheck, AScrcpyBefore24MirrorsWithoutTheKeyboardOption)
{
    folder.useRealAdb();
    folder.useFake(QStringLiteral("scrcpy"),
                   {{QStringLiteral("rules"),
                     QJsonArray{QJsonObject{{QStringLiteral("match"), QJsonArray{"--version"}},
                                            {QStringLiteral("stdout"), scrcpy23}}}},
                    {QStringLiteral("default"), QJsonObject{{QStringLiteral("hang"), true},
                                                            {QStringLiteral("exitOnTerm"), 0}}}});
    MirrorModel& m = checked();
    EXPECT_FALSE(m.physicalKeyboardAvailable());
    EXPECT_TRUE(m.toolsReport()->mirrorUsable());

    const auto server = testing::runToEnd(adb->ensureServer(), 20s);
    ASSERT_TRUE(server && server->succeeded());
    m.setUsePhysicalKeyboard(true);
    m.session().launch({QStringLiteral("127.0.0.1:16001"), QStringLiteral("Phone")}, false);
    ASSERT_TRUE(waitUntil([&] { return folder.records(QStringLiteral("scrcpy")).size() == 2; }));
    EXPECT_EQ(folder.records(QStringLiteral("scrcpy"))[1].value("argv").toArray(),
              (QJsonArray{"--serial", "127.0.0.1:16001", "--window-title", "Lumatra · Phone",
                          "--no-audio"}));
    m.session().stop();
}

} // namespace
} // namespace lumatra
