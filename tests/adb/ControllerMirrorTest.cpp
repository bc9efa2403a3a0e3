// The controller driving a real mirror launch: Debian's adb as the private
// server, the fake phone connected to it and the fake scrcpy as the mirror.

#include "controller/MirrorModel.h"
#include "support/AppFolder.h"
#include "support/EventLoopWait.h"
#include "support/FakePhone.h"
#include "support/PhoneConnection.h"
#include "support/ProcessScan.h"
#include "support/QtPrinting.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

class ControllerMirror : public ::testing::Test {
protected:
    // A controller whose mirror program behaves as `scrcpy` says, with the
    // fake phone connected to its private server.
    MirrorModel& start(const QJsonObject& scrcpy)
    {
        folder.useRealAdb();
        folder.useFake(QStringLiteral("scrcpy"), scrcpy);
        phone.start();
        auto tools = std::make_unique<ADBTools>(folder.path(), false, Clock::system(),
                                                folder.environment(), [] { return DisplayLayout{}; });
        auto connected = testing::runToEnd(testing::connectPhone(*tools, phone.address()), 30s);
        EXPECT_TRUE(connected && connected->get()) << "the fake phone is not usable";
        MirrorModel::Setup setup;
        setup.tools = std::move(tools);
        setup.defaults = std::make_unique<QSettings>(settings.filePath(QStringLiteral("Lumatra.conf")),
                                                     QSettings::IniFormat);
        setup.systemLanguages = QStringList{QStringLiteral("en")};
        model = std::make_unique<MirrorModel>(std::move(setup));
        return *model;
    }

    void TearDown() override
    {
        if (model)
            model->shutdown();
        model.reset();
        EXPECT_TRUE(waitUntil([&] { return toolProcesses().isEmpty(); }, 10s))
            << "a tool outlived the test";
    }

    QList<pid_t> toolProcesses() const
    {
        return testing::processesWithEnvironment(QStringLiteral("HOME=") + folder.home());
    }

    QStringList launchArguments() const
    {
        const auto records = folder.records(QStringLiteral("scrcpy"));
        QStringList arguments;
        if (!records.isEmpty())
            for (const auto& value : records.last().value(QLatin1String("argv")).toArray())
                arguments.push_back(value.toString());
        return arguments;
    }

    WirelessDevice device() const { return {phone.address(), QStringLiteral("Fake Phone 7")}; }

    testing::AppFolder folder;
    testing::FakePhone phone;
    QTemporaryDir settings;
    std::unique_ptr<MirrorModel> model;
};

TEST_F(ControllerMirror, LaunchesWithTheSettingsOfThatMomentAndCloses)
{
    const QJsonObject mirror{{"runAdbShell", true}, {"hang", true}, {"exitOnTerm", 0}};
    auto& m = start(mirror);
    m.setForwardAudio(true);
    m.setAlwaysOnTop(true);
    m.launch(device(), false);
    ASSERT_TRUE(waitUntil([&] { return !folder.records(QStringLiteral("scrcpy")).isEmpty(); }));
    EXPECT_EQ(launchArguments(),
              (QStringList{"--serial", phone.address(), "--window-title", "Lumatra · Fake Phone 7",
                           "--keyboard=uhid", "--always-on-top"}));
    EXPECT_EQ(m.status(), "status.mirroring");
    ASSERT_TRUE(waitUntil([&] { return phone.shellCommands().contains(QStringLiteral("true")); }))
        << "the mirror reached the phone through the private server";

    const pid_t scrcpy = folder.records(QStringLiteral("scrcpy")).last().value("pid").toInt();
    m.closeMirror();
    ASSERT_TRUE(waitUntil([&] { return !testing::isAlive(scrcpy); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m.status(), "status.ready");
    EXPECT_FALSE(m.lastMirrorExit());
    EXPECT_FALSE(m.mirroring() || m.wantsMirror());
}

TEST_F(ControllerMirror, PhoneLostAfterSixSecondsHandsOverToRecovery)
{
    const QJsonObject mirror{{"runAdbShell", true}, {"delayMs", 6000}, {"exit", 2}};
    auto& m = start(mirror);
    m.launch(device(), false);
    ASSERT_TRUE(waitUntil([&] { return m.lastMirrorExit().has_value(); }, 20s));
    EXPECT_EQ(m.lastMirrorExit()->code, 2);
    EXPECT_EQ(m.lastMirrorExit()->reason, MirrorExit::disconnected);
    EXPECT_EQ(m.status(), "status.reconnecting");
    EXPECT_TRUE(m.wantsMirror());
    EXPECT_TRUE(m.recoveryDeadline()) << "a fresh fast-retry window";
}

} // namespace
} // namespace lumatra
