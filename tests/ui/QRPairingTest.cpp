// Pairing by QR code from the pairing section down to the mirror: the real
// tool layer over the fake adb and scrcpy, with a discovery double in place
// of the network that announces what a phone that scanned the code would.

#include "controller/MirrorModel.h"
#include "tools/adb/ADBTools.h"
#include "discovery/ServiceNaming.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "support/base/QtPrinting.h"
#include "support/process/AppFolder.h"
#include "support/tools/AnnouncingTools.h"
#include "ui/PairingSection.h"
#include "ui/QRCodeView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::AnnouncingTools;
using testing::prints;
using testing::rule;
using testing::waitUntil;

const QString guid = QStringLiteral("adb-QRPHONE1-AbCdEf");
const QString transport = guid + QStringLiteral("._adb-tls-connect._tcp");
const QString pairingPort = QStringLiteral("127.0.0.1:37099");

class QRPairing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // adb as a phone that pairs and then is listed under its mDNS name.
        const QJsonArray rules{
            rule({"-L"}, {{"hang", true}}),
            rule({"devices", "-l"},
                 prints(transport + "         device product:qr model:QR_Phone device:qr "
                                    "transport_id:1\n")),
            rule({"devices"}),
            rule({"pair"},
                 {{"readStdin", true},
                  {"stdout", "Successfully paired to " + pairingPort + " [guid=" + guid + "]\n"}}),
            rule({"-s", transport, "shell", "true"}),
            rule({"-s", transport, "shell", "getprop", "ro.serialno"}, prints("QRPHONE1\n")),
            rule({"-s", transport, "shell", "getprop", "ro.product.model"}, prints("QR Phone\n")),
        };
        folder.useFake("adb", {{"rules", rules}, {"default", QJsonObject{{"exit", 1}}}});
        folder.useFake("scrcpy", {{"hang", true}, {"exitOnTerm", 0}});

        auto tools =
            std::make_unique<AnnouncingTools>(folder.path(), nullptr, Clock::system(),
                                              folder.environment());
        tools_ = tools.get();
        MirrorModel::Setup setup;
        setup.tools = std::move(tools);
        setup.settingsPath = settings.filePath("Lumatra.conf");
        setup.systemLanguages = QStringList{"en"};
        setup.bundle = ResourceBundle{QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}};
        setup.displays = [] { return DisplayLayout{}; };
        model = std::make_unique<MirrorModel>(std::move(setup));
        section = std::make_unique<PairingSection>(*model);
        section->resize(480, 600);
        section->show();
    }

    void TearDown() override
    {
        section.reset();
        model->shutdown();
        model.reset();
        EXPECT_TRUE(waitUntil([&] { return folder.toolProcesses().isEmpty(); }, 10s))
            << "a tool outlived the test";
    }

    testing::AppFolder folder;
    QTemporaryDir settings;
    AnnouncingTools* tools_ = nullptr;
    std::unique_ptr<MirrorModel> model;
    std::unique_ptr<PairingSection> section;
};

TEST_F(QRPairing, TheShownCodePairsThroughAdbAndMirrors)
{
    testing::LogCapture log;
    ASSERT_TRUE(model->showPairing()) << "no phone yet: the section is open";
    section->findChild<QRadioButton*>("pairing-way-qr")->click();
    auto* qr = section->findChild<QRCodeView*>("pairing-qr");
    ASSERT_TRUE(qr && qr->isVisible());

    static const QRegularExpression code(
        QStringLiteral("^WIFI:T:ADB;S:(ADB_WIFI_\\w+);P:(\\w+);;$"));
    const auto shown = code.match(qr->text());
    ASSERT_TRUE(shown.hasMatch()) << qr->text().toStdString();
    const QString name = shown.captured(1);
    const QString password = shown.captured(2);

    // The phone scanned it: its pairing service appears under the code's name.
    tools_->announced = {{canonical(name), WirelessService::pairing, pairingPort}};
    ASSERT_TRUE(waitUntil([&] { return model->mirroring(); }, 20s))
        << model->status().key().toStdString();
    EXPECT_EQ(model->status().key(), "status.mirroring");
    EXPECT_EQ(model->deviceName(), QStringLiteral("QR Phone"));
    EXPECT_FALSE(model->showPairing());

    QList<QJsonObject> pairs;
    for (const QJsonObject& run : folder.records("adb")) {
        if (run["argv"].toArray().first() == "pair")
            pairs.append(run);
        QJsonObject withoutInput = run;
        withoutInput.remove("stdin");
        EXPECT_FALSE(QJsonDocument(withoutInput).toJson().contains(password.toUtf8()))
            << "the password reached an argument or the environment of adb";
    }
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0]["argv"].toArray(), (QJsonArray{"pair", pairingPort}));
    EXPECT_EQ(pairs[0]["stdin"].toString(), password + "\n");
    ASSERT_TRUE(waitUntil([&] { return folder.records("scrcpy").size() == 1; }));
    const auto launches = folder.records("scrcpy");
    EXPECT_EQ(launches[0]["argv"].toArray().at(1), transport);
    EXPECT_FALSE(QJsonDocument(launches[0]).toJson().contains(password.toUtf8()));
    for (const auto& entry : log.entries())
        EXPECT_FALSE(entry.message.contains(password)) << entry.message.toStdString();
}

TEST_F(QRPairing, LeavingTheQRWayEndsTheWaitAndComingBackShowsANewCode)
{
    auto* qrWay = section->findChild<QRadioButton*>("pairing-way-qr");
    auto* qr = section->findChild<QRCodeView*>("pairing-qr");
    qrWay->click();
    const QString first = qr->text();
    ASSERT_FALSE(first.isEmpty());

    section->findChild<QRadioButton*>("pairing-way-code")->click();
    EXPECT_FALSE(model->pairingQRPayload());
    qrWay->click();
    EXPECT_FALSE(qr->text().isEmpty());
    EXPECT_NE(qr->text(), first);

    section->hide(); // the window closed
    EXPECT_FALSE(model->pairingQRPayload());
    section->show();
    EXPECT_TRUE(model->pairingQRPayload());
}

} // namespace
} // namespace lumatra
