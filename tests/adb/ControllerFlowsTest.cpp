// The controller's connection flows end to end: Debian's adb as the private
// server, fake phones connected to it, the fake scrcpy as the mirror, the fake
// adb only for "pair" (adb 29 has none) and a stand-in for the network's
// announcements. The controller's waits run on virtual time.

#include "async/ManualClock.h"
#include "controller/MirrorModel.h"
#include "controller/RememberedPhoneStore.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/adb/RealAdbTest.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "support/base/QtPrinting.h"
#include "support/process/AppFolder.h"
#include "support/tools/AnnouncingTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
namespace fakePhone = testing::fakePhone;

const QString guid = fakePhone::guid.toLower();
const QString pairingAt = QStringLiteral("127.0.0.1:39999");

class ControllerFlows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // adb prints the identifier as the phone announces it, in its own letter case.
        folder.useRealAdbWithFakePairing({{"readStdin", true},
                                          {"stdout", "Successfully paired to " + pairingAt +
                                                         " [guid=" + fakePhone::guid + "]\n"}});
        folder.useFake(QStringLiteral("scrcpy"),
                       {{"runAdbShell", true}, {"hang", true}, {"exitOnTerm", 0}});
        auto tools = std::make_unique<testing::AnnouncingTools>(
            folder.path(), nullptr, Clock::system(), folder.environment());
        tools_ = tools.get();
        MirrorModel::Setup setup;
        setup.tools = std::move(tools);
        setup.clock = &clock_;
        setup.settingsPath = settingsPath();
        setup.systemLanguages = QStringList{QStringLiteral("en")};
        model_ = std::make_unique<MirrorModel>(std::move(setup));
        phone.start();
    }

    void TearDown() override
    {
        model_->shutdown();
        model_.reset();
        EXPECT_TRUE(waitUntil([&] { return folder.toolProcesses().isEmpty(); }, 10s))
            << "a tool outlived the test";
    }

    QString settingsPath() const { return settings_.filePath(QStringLiteral("Lumatra.conf")); }

    RememberedPhone remembered() const
    {
        SettingsFile settings(settingsPath());
        return RememberedPhoneStore(settings).phone();
    }

    // Runs the controller's operation to its end; virtual time moves on
    // whenever the flow sleeps, so a 24-second search takes as long as its
    // commands do.
    void finish()
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                if (!model_->busy())
                    return true;
                if (clock_.pendingTimers() > 0)
                    clock_.advance(750ms);
                return false;
            },
            60s))
            << "the operation did not end";
    }

    // The serials scrcpy was started for, in order, once there are `count`.
    QStringList mirrorsOnceThereAre(qsizetype count) const
    {
        EXPECT_TRUE(waitUntil([&] { return mirroredSerials().size() >= count; }))
            << "scrcpy was not started";
        return mirroredSerials();
    }

    QStringList mirroredSerials() const
    {
        QStringList serials;
        for (const QJsonObject& run : folder.records(QStringLiteral("scrcpy"))) {
            const QString serial = testing::AppFolder::optionValue(run, QStringLiteral("--serial"));
            if (!serial.isEmpty())
                serials.append(serial);
        }
        return serials;
    }

    WirelessService connectService(const QString& address) const
    {
        return {guid, WirelessService::connection, address};
    }

    testing::AppFolder folder;
    QTemporaryDir settings_;
    ManualClock clock_;
    testing::FakePhone phone;
    testing::AnnouncingTools* tools_ = nullptr;
    std::unique_ptr<MirrorModel> model_;
};

TEST_F(ControllerFlows, ManualConnectionMirrorsAndAnotherPhoneAtTheAddressIsRefused)
{
    auto& m = *model_;
    const QString address = phone.address();
    m.setConnectionAddress(QStringLiteral(" 127.0.0.1 : %1 ").arg(phone.port()));
    m.connectManually();
    finish();
    ASSERT_EQ(m.status().key(), "status.mirroring");
    EXPECT_EQ(mirrorsOnceThereAre(1), QStringList{address});
    EXPECT_EQ(m.deviceName(), fakePhone::model);
    EXPECT_EQ(remembered(),
              (RememberedPhone{address, fakePhone::serial, {}, fakePhone::model, address}));
    EXPECT_TRUE(m.connectionAddress().isEmpty());
    m.closeMirror();

    // Another phone takes over the address.
    const quint16 port = phone.port();
    phone.dropOff();
    const QStringList disconnect{QStringLiteral("disconnect"), address};
    testing::outcomeOf(tools_->command(disconnect, std::nullopt, 5s));
    testing::FakePhone other(fakePhone::otherSerial, fakePhone::otherModel);
    other.start(port);
    const auto start = clock_.now();
    m.openRemembered();
    finish();
    EXPECT_EQ(m.status().key(), "error.wrong_device");
    EXPECT_EQ(clock_.now() - start, 24s) << "it looked for the remembered phone for 24 seconds";
    EXPECT_EQ(mirroredSerials().size(), 1);
    EXPECT_EQ(remembered().identity, fakePhone::serial);
}

TEST_F(ControllerFlows, PairedPhoneMirrorsAndIsFoundAgainWhereItMoved)
{
    auto& m = *model_;
    tools_->announced = {{guid, WirelessService::pairing, pairingAt}, connectService(phone.address())};
    const QString code = QStringLiteral("482916");
    m.setCode(QStringLiteral("４８２ ９１６"));
    testing::LogCapture log;
    m.pair();
    finish();
    ASSERT_EQ(m.status().key(), "status.mirroring");
    EXPECT_EQ(mirrorsOnceThereAre(1), QStringList{phone.address()});
    EXPECT_FALSE(m.showPairing());
    EXPECT_EQ(remembered(), (RememberedPhone{phone.address(), fakePhone::serial, guid,
                                             fakePhone::model, phone.address()}));

    // The code went to adb on its standard input, and nowhere else.
    const auto pairing = folder.records(QStringLiteral("adb-pair"));
    ASSERT_EQ(pairing.size(), 1);
    EXPECT_EQ(pairing[0].value("argv").toArray(), (QJsonArray{"pair", pairingAt}));
    EXPECT_EQ(pairing[0].value("stdin").toString(), code + u'\n');
    for (const QString& line : folder.adbCommandLines())
        EXPECT_FALSE(line.contains(code)) << qPrintable(line);
    for (const QJsonObject& run : folder.records(QStringLiteral("scrcpy"))) {
        const QString recorded = QString::fromUtf8(QJsonDocument(run).toJson());
        EXPECT_FALSE(recorded.contains(code));
    }
    const auto entries = log.entries();
    ASSERT_FALSE(entries.isEmpty());
    for (const auto& entry : entries)
        EXPECT_FALSE(entry.message.contains(code)) << qPrintable(entry.message);
    m.closeMirror();

    // The phone comes back on another port and announces it.
    const QString first = phone.address();
    phone.dropOff();
    phone.comeBack(0);
    tools_->announced = {connectService(phone.address())};
    m.openRemembered();
    finish();
    ASSERT_EQ(m.status().key(), "status.mirroring");
    EXPECT_EQ(mirrorsOnceThereAre(2), (QStringList{first, phone.address()}));
    EXPECT_EQ(remembered().address, phone.address());
    EXPECT_EQ(remembered().guid, guid);
}

TEST_F(ControllerFlows, TypedAddressThatIsNoIPAddressReachesNoCommand)
{
    auto& m = *model_;
    m.setCode(QStringLiteral("123456"));
    const QString typed[] = {
        QStringLiteral("localhost:5555"),         QStringLiteral("phone.local:37001"),
        QStringLiteral("-L tcp:5037"),            QStringLiteral("127.0.0.1:5555 -s other"),
        QStringLiteral("127.0.0.1:5555\nreboot"), QStringLiteral("127.0.0.1:99999"),
        QStringLiteral("[fe80::1%eth0]:5555"),
    };
    for (const QString& text : typed) {
        SCOPED_TRACE(text.toStdString());
        m.setPairingAddress(text);
        m.pair();
        finish();
        EXPECT_EQ(m.status().key(), "error.address");
        m.setConnectionAddress(text);
        m.connectManually();
        finish();
        EXPECT_EQ(m.status().key(), "error.address");
    }
    EXPECT_EQ(folder.adbCommandLines(), QStringList{}) << "no adb ran at all";
    EXPECT_TRUE(folder.records(QStringLiteral("adb-pair")).isEmpty());
}

} // namespace
} // namespace lumatra
