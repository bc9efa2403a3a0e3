// Pairing by QR code over the scripted tools, up to the first mirror.

#include "discovery/ServiceNaming.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "support/base/QtPrinting.h"
#include "support/controller/ControllerTest.h"
#include "support/controller/ScriptedPhone.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedTools;

const QString mdns = testing::scriptedPhone::transport;
const WirelessDevice paired{mdns, testing::scriptedPhone::listedModel};

class QRPairingFlowTest : public testing::ControllerTest {
protected:
    // The name and password the shown code carries.
    std::pair<QString, QString> shownCode()
    {
        static const QRegularExpression code(QStringLiteral("^WIFI:T:ADB;S:(.+);P:(.+);;$"));
        const auto match = code.match(model().pairingQRPayload().value_or(QString()));
        EXPECT_TRUE(match.hasMatch());
        return {match.captured(1), match.captured(2)};
    }

    // Once the phone scans the code it offers pairing under the code's name.
    void phoneScans(const QString& at = QStringLiteral("192.168.1.20:39111"))
    {
        tools_->announced.append({canonical(shownCode().first), WirelessService::pairing, at});
    }

    // Lets virtual time pass a second at a time, so a flow that another one
    // started gets its turn too.
    void elapse(std::chrono::seconds duration)
    {
        for (auto passed = 0s; passed < duration; passed += 1s)
            clock_.advance(1s);
    }

    int serviceCalls() const { return tools_->callsTo(QStringLiteral("services")).size(); }
};

TEST_F(QRPairingFlowTest, TheScannedCodeIsPairedWithItsPasswordAndMirrored)
{
    testing::LogCapture log;
    auto& m = model();
    tools_->pairResults = {{testing::scriptedPhone::guid, {}}};
    tools_->onCall = [this](const ScriptedTools::Call& call) {
        if (call.name == QLatin1String("pairWithQRCode"))
            tools_->listed.append(paired);
    };
    m.startQRPairing();
    const auto [name, password] = shownCode();
    EXPECT_TRUE(name.startsWith("ADB_WIFI_"));
    // Another phone's pairing service is not the one that scanned.
    tools_->announced = {{QStringLiteral("adb-other-xyz"), WirelessService::pairing,
                          QStringLiteral("192.168.1.30:40000")}};
    elapse(5s);
    EXPECT_TRUE(tools_->callsTo(QStringLiteral("pairWithQRCode")).isEmpty());
    EXPECT_FALSE(m.busy()) << "waiting for the scan leaves the other ways open";

    phoneScans();
    elapse(30s);
    const auto pairs = tools_->callsTo(QStringLiteral("pairWithQRCode"));
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0].arguments, (QStringList{"192.168.1.20:39111", password}));
    ASSERT_EQ(tools_->launches.size(), 1);
    EXPECT_EQ(tools_->launches[0].device.transport, mdns);
    EXPECT_EQ(m.status().key(), "status.mirroring");
    EXPECT_FALSE(m.showPairing());
    EXPECT_FALSE(m.pairingQRPayload()) << "a code pairs once";
    EXPECT_TRUE(tools_->callsTo(QStringLiteral("pair")).isEmpty());
    for (const auto& entry : log.entries())
        EXPECT_FALSE(entry.message.contains(password)) << entry.message.toStdString();
}

TEST_F(QRPairingFlowTest, EveryOpeningShowsANewCodeAndClosingEndsTheWait)
{
    auto& m = model();
    m.setShowPairing(true);
    m.startQRPairing();
    const auto first = shownCode();
    m.startQRPairing();
    const auto second = shownCode();
    EXPECT_NE(first.first, second.first);
    EXPECT_NE(first.second, second.second);

    // The phone scanned the first code, too late: that wait has ended.
    tools_->announced = {
        {canonical(first.first), WirelessService::pairing, QStringLiteral("192.168.1.20:39111")}};
    elapse(3s);
    EXPECT_TRUE(tools_->callsTo(QStringLiteral("pairWithQRCode")).isEmpty());

    m.setShowPairing(false);
    EXPECT_FALSE(m.pairingQRPayload());
    const int before = serviceCalls();
    elapse(10s);
    EXPECT_EQ(serviceCalls(), before) << "no polling once the section is closed";
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(m.status().key(), "status.first_connection");
}

TEST_F(QRPairingFlowTest, AnUnscannedCodeExpiresAfterTwoMinutes)
{
    auto& m = model();
    m.startQRPairing();
    elapse(119s);
    EXPECT_TRUE(m.pairingQRPayload());
    elapse(2s);
    EXPECT_FALSE(m.pairingQRPayload());
    EXPECT_EQ(m.status().key(), "error.qr_timeout");
    const int before = serviceCalls();
    elapse(10s);
    EXPECT_EQ(serviceCalls(), before);
}

TEST_F(QRPairingFlowTest, AFailedPairingShowsItsErrorAndKeepsTheSectionOpen)
{
    auto& m = model();
    m.setShowPairing(true);
    tools_->pairResults = {{{}, MirrorError::pairingFailed}};
    m.startQRPairing();
    phoneScans();
    elapse(5s);
    EXPECT_EQ(m.status().key(), "error.pair");
    EXPECT_TRUE(m.showPairing());
    EXPECT_FALSE(m.busy());
    EXPECT_TRUE(tools_->launches.isEmpty());
}

} // namespace
} // namespace lumatra
