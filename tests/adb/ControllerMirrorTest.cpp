// The controller driving a real mirror launch: Debian's adb as the private
// server, the fake phone connected to it and the fake scrcpy as the mirror.

#include "controller/MirrorModel.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/PhoneConnection.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/process/AppFolder.h"
#include "support/process/ProcessScan.h"
#include "support/tools/AnnouncingTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
namespace fakePhone = testing::fakePhone;

class ControllerMirror : public ::testing::Test {
protected:
    // A controller whose mirror program behaves as `scrcpy` says, with the
    // fake phone connected to its private server.
    MirrorModel& start(const QJsonObject& scrcpy, Clock::Duration fastRetry = 90s)
    {
        folder.useRealAdb();
        folder.useFake(QStringLiteral("scrcpy"), scrcpy);
        phone.start();
        auto tools = std::make_unique<testing::AnnouncingTools>(folder.path(), nullptr, Clock::system(),
                                                       folder.environment());
        this->tools = tools.get();
        auto connected = testing::runToEnd(testing::connectPhone(*tools, phone.address()), 30s);
        EXPECT_TRUE(connected && connected->get()) << "the fake phone is not usable";
        MirrorModel::Setup setup;
        setup.tools = std::move(tools);
        setup.recoveryFastRetryDuration = fastRetry;
        setup.settingsPath = settings.filePath(QStringLiteral("Lumatra.conf"));
        setup.systemLanguages = QStringList{QStringLiteral("en")};
        model = std::make_unique<MirrorModel>(std::move(setup));
        return *model;
    }

    void TearDown() override
    {
        if (model)
            model->shutdown();
        model.reset();
        EXPECT_TRUE(waitUntil([&] { return folder.toolProcesses().isEmpty(); }, 10s))
            << "a tool outlived the test";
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

    WirelessDevice device() const { return {phone.address(), fakePhone::model}; }

    QString storedSetting(const QString& key) const
    {
        return QSettings(settings.filePath(QStringLiteral("Lumatra.conf")), QSettings::IniFormat)
            .value(key)
            .toString();
    }

    testing::AppFolder folder;
    testing::FakePhone phone;
    QTemporaryDir settings;
    testing::AnnouncingTools* tools = nullptr;
    std::unique_ptr<MirrorModel> model;
};

TEST_F(ControllerMirror, LaunchesWithTheSettingsOfThatMomentAndCloses)
{
    const QJsonObject mirror{{"runAdbShell", true}, {"hang", true}, {"exitOnTerm", 0}};
    auto& m = start(mirror);
    m.setForwardAudio(true);
    m.setAlwaysOnTop(true);
    m.session().launch(device(), false);
    ASSERT_TRUE(waitUntil([&] { return !folder.records(QStringLiteral("scrcpy")).isEmpty(); }));
    EXPECT_EQ(launchArguments(),
              (QStringList{"--serial", phone.address(), "--window-title",
                           "Lumatra · " + fakePhone::model, "--keyboard=uhid", "--always-on-top"}));
    EXPECT_EQ(m.status().key(), "status.mirroring");
    ASSERT_TRUE(waitUntil([&] { return phone.shellCommands().contains(QStringLiteral("true")); }))
        << "the mirror reached the phone through the private server";

    const pid_t scrcpy = folder.records(QStringLiteral("scrcpy")).last().value("pid").toInt();
    m.closeMirror();
    ASSERT_TRUE(waitUntil([&] { return !testing::isAlive(scrcpy); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m.status().key(), "status.ready");
    EXPECT_FALSE(m.lastMirrorExit());
    EXPECT_FALSE(m.mirroring() || m.wantsMirror());
}

TEST_F(ControllerMirror, PhoneLostAfterSixSecondsHandsOverToRecovery)
{
    const QJsonObject mirror{{"runAdbShell", true}, {"delayMs", 6000}, {"exit", 2}};
    auto& m = start(mirror);
    m.session().launch(device(), false);
    ASSERT_TRUE(waitUntil([&] { return m.lastMirrorExit().has_value(); }, 20s));
    EXPECT_EQ(m.lastMirrorExit()->code, 2);
    EXPECT_EQ(m.lastMirrorExit()->reason, MirrorExit::disconnected);
    EXPECT_EQ(m.status().key(), "status.reconnecting");
    EXPECT_TRUE(m.wantsMirror());
    EXPECT_TRUE(m.recoveryDeadline()) << "a fresh fast-retry window";
}


// A mirror that runs until the test lets it exit with 2, as scrcpy does when
// its phone went away.
class RecoveringMirror : public ControllerMirror {
protected:
    MirrorModel& mirrorUntilReleased()
    {
        const QJsonObject mirror{{"waitForFile", release()}, {"exit", 2}};
        auto& m = start(mirror, 20s);
        QSettings stored(settings.filePath(QStringLiteral("Lumatra.conf")), QSettings::IniFormat);
        stored.setValue(QStringLiteral("lastDeviceIdentity"), fakePhone::serial);
        stored.setValue(QStringLiteral("lastDeviceGUID"), guid);
        stored.setValue(QStringLiteral("lastDeviceModel"), fakePhone::model);
        stored.setValue(QStringLiteral("lastTransport"), phone.address());
        stored.sync();
        m.session().launch(device(), false);
        EXPECT_TRUE(waitUntil([&] { return !folder.records(QStringLiteral("scrcpy")).isEmpty(); }));
        return m;
    }

    // Ends the running mirror; every later one runs until it is closed.
    void releaseMirror()
    {
        QFile(release()).open(QIODevice::WriteOnly);
        const QJsonObject mirror{{"runAdbShell", true}, {"hang", true}, {"exitOnTerm", 0}};
        folder.useFake(QStringLiteral("scrcpy"), mirror);
    }

    QString release() const { return settings.filePath(QStringLiteral("release")); }

    const QString guid = QStringLiteral("adb-fake0001-rcv1");
};

TEST_F(RecoveringMirror, PhoneBackOnANewPortIsFoundThroughItsAnnouncement)
{
    auto& m = mirrorUntilReleased();
    const QString oldAddress = phone.address();
    phone.dropOff();
    releaseMirror();
    ASSERT_TRUE(waitUntil([&] { return m.lastMirrorExit().has_value(); }, 20s));
    EXPECT_EQ(m.lastMirrorExit()->reason, MirrorExit::disconnected);
    EXPECT_EQ(m.status().key(), "status.reconnecting");
    ASSERT_TRUE(waitUntil([&] { return tools->listings.size() >= 2; }, 20s)) << "the loop retries";
    EXPECT_FALSE(m.mirroring());

    // Wireless debugging came back on another port, and says so on the network.
    phone.comeBack(0);
    ASSERT_NE(phone.address(), oldAddress);
    tools->announced = {{guid, WirelessService::connection, phone.address()}};
    ASSERT_TRUE(waitUntil([&] { return m.mirroring(); }, 20s));
    EXPECT_EQ(m.status().key(), "status.mirroring");
    ASSERT_TRUE(waitUntil([&] { return folder.records(QStringLiteral("scrcpy")).size() == 2; }));
    EXPECT_EQ(launchArguments().mid(0, 2), (QStringList{"--serial", phone.address()}));
    EXPECT_EQ(m.deviceName(), fakePhone::model);
    EXPECT_EQ(storedSetting(QStringLiteral("lastTransport")), phone.address());
    EXPECT_EQ(storedSetting(QStringLiteral("lastDeviceAddress")), phone.address());
    ASSERT_TRUE(waitUntil([&] { return phone.shellCommands().contains(QStringLiteral("true")); }))
        << "the new mirror reached the phone";
}

TEST_F(RecoveringMirror, FrozenPhoneDoesNotStallTheLoop)
{
    auto& m = mirrorUntilReleased();
    phone.freeze(true);
    releaseMirror();
    ASSERT_TRUE(waitUntil([&] { return m.lastMirrorExit().has_value(); }, 20s));
    // Each pass waits for the serial number until its time-out, then the next begins.
    const size_t before = tools->listings.size();
    ASSERT_TRUE(waitUntil([&] { return tools->listings.size() >= before + 2; }, 30s))
        << "an attempt hung on the frozen phone";
    EXPECT_FALSE(m.mirroring());
    EXPECT_EQ(m.status().key(), "status.reconnecting");

    phone.freeze(false);
    ASSERT_TRUE(waitUntil([&] { return m.mirroring(); }, 30s));
    ASSERT_TRUE(waitUntil([&] { return folder.records(QStringLiteral("scrcpy")).size() == 2; }));
    EXPECT_EQ(launchArguments().mid(0, 2), (QStringList{"--serial", phone.address()}));
}

// The private server stopped (SIGSTOP) while the mirror ends: a search that
// runs out of time finds the server silent, ends it and starts a fresh one,
// and the next attempt brings the mirror back.
TEST_F(RecoveringMirror, AFrozenServerIsReplaced)
{
    auto& m = mirrorUntilReleased();
    ASSERT_TRUE(tools->server());
    const pid_t frozen = tools->server()->pid();
    ASSERT_EQ(::kill(frozen, SIGSTOP), 0);
    releaseMirror();
    ASSERT_TRUE(waitUntil([&] { return m.lastMirrorExit().has_value(); }, 20s));

    // The first attempt's device list runs out of time (15 s); the server
    // fails its probe and is replaced.
    ASSERT_TRUE(waitUntil([&] { return tools->server() && tools->server()->pid() != frozen; }, 40s))
        << "the frozen server was kept";
    const size_t attempts = tools->listings.size();
    ASSERT_TRUE(waitUntil([&] { return m.mirroring(); }, 20s));
    EXPECT_LE(tools->listings.size(), attempts + 1) << "more than one attempt after the replacement";
    EXPECT_EQ(launchArguments().mid(0, 2), (QStringList{"--serial", phone.address()}));
    EXPECT_TRUE(waitUntil([&] { return ::kill(frozen, 0) != 0; })) << "the frozen server lives on";
}

// Continued before anything gave up on it, the same server serves on.
TEST_F(RecoveringMirror, AServerContinuedInTimeServesOn)
{
    auto& m = mirrorUntilReleased();
    const pid_t frozen = tools->server()->pid();
    ASSERT_EQ(::kill(frozen, SIGSTOP), 0);
    const size_t attempts = tools->listings.size();
    releaseMirror();
    ASSERT_TRUE(waitUntil([&] { return m.lastMirrorExit().has_value(); }, 20s));
    // The first attempt's device list waits on the stopped server.
    ASSERT_TRUE(waitUntil([&] { return tools->listings.size() > attempts; }, 20s));
    ASSERT_EQ(::kill(frozen, SIGCONT), 0);
    ASSERT_TRUE(waitUntil([&] { return m.mirroring(); }, 20s));
    EXPECT_LE(tools->listings.size(), attempts + 2) << "more than one attempt after SIGCONT";
    EXPECT_EQ(tools->server()->pid(), frozen);
}

} // namespace
} // namespace lumatra
