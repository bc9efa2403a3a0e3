// What the window and the menu say when the settings cannot be saved, the
// desktop notices' switch, and forgetting the remembered phone.

#include "ViewHarness.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/base/ScratchMount.h"
#include "support/controller/ScriptedPhone.h"
#include "ui/ConnectionView.h"
#include "ui/MirrorMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using testing::ScratchMount;

class SettingsAndForgetTest : public testing::ViewHarness<ConnectionView> {
protected:
    std::unique_ptr<ConnectionView> makeView() override
    {
        return std::make_unique<ConnectionView>(model(), [] {});
    }

    MirrorMenu& menu(const QString& autostartPath)
    {
        menu_ = std::make_unique<MirrorMenu>(
            model(), MirrorMenu::Callbacks{[] {}, [] {}, [] {}}, std::nullopt,
            AutostartEntry(autostartPath, QStringLiteral("lumatra")));
        return *menu_;
    }

    QAction* menuLine(const char* name)
    {
        return menu_->menu().findChild<QAction*>(QLatin1String(name));
    }

    // Opens the phone as pairing does: its keys are written.
    void pairAndOpenPhone()
    {
        namespace phone = testing::scriptedPhone;
        model();
        tools_->setIdentity(phone::transport, phone::serial, phone::model);
        const auto opened = testing::runToEnd(model().session().open(
            {phone::transport, phone::listedModel}, phone::guid, false, true));
        ASSERT_TRUE(opened && opened->succeeded());
    }

    void TearDown() override
    {
        menu_.reset();
        view_.reset();
        if (model_)
            model_->shutdown();
    }

    std::unique_ptr<MirrorMenu> menu_;
};

// A freshly paired phone on a read-only settings folder: mirrored, but the
// window and the menu say the settings were not saved, and that the phone
// will be forgotten; once the folder can be written, the next change saves
// everything and the line goes.
TEST_F(SettingsAndForgetTest, ASaveFailureIsToldWhereTheUserLooks)
{
    if (const auto reason = ScratchMount::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    ScratchMount disk;
    const QString file = disk.filePath(QStringLiteral("Lumatra.conf"));
    for (InterfaceLanguage language : InterfaceLanguage::allCases) {
        SCOPED_TRACE(language.rawValue().toStdString());
        TearDown();
        model_.reset();
        QFile::remove(file);
        disk.setReadOnly(false);
        ControllerTest::model([&](MirrorModel::Setup& setup) {
            setup.bundle = testing::builtBundle();
            setup.settingsPath = file;
            setup.systemLanguages = QStringList{language.rawValue()};
        });
        view();
        menu(disk.filePath(QStringLiteral("autostart/lumatra.desktop")));
        EXPECT_FALSE(shown("settings-note"));
        EXPECT_FALSE(menuLine("settingsProblem")->isVisible());

        disk.setReadOnly(true);
        pairAndOpenPhone();
        EXPECT_TRUE(model().mirroring());
        const QString said = text("settings.read_only") +
                             (language == InterfaceLanguage::japanese ? "" : " ") +
                             text("settings.phone_not_saved");
        EXPECT_TRUE(shown("settings-note"));
        EXPECT_EQ(find<QLabel>("settings-note").text(), said);
        EXPECT_TRUE(menuLine("settingsProblem")->isVisible());
        EXPECT_EQ(menuLine("settingsProblem")->text(), said);

        // A choice made now lasts for this run.
        find<QAbstractButton>("option-audio").click();
        EXPECT_TRUE(model().forwardAudio());

        disk.setReadOnly(false);
        find<QAbstractButton>("option-always-on-top").click();
        EXPECT_FALSE(shown("settings-note"));
        EXPECT_FALSE(menuLine("settingsProblem")->isVisible());
        SettingsFile stored(file);
        EXPECT_EQ(stored.value(QStringLiteral("lastDeviceModel")),
                  QVariant(testing::scriptedPhone::model));
        EXPECT_EQ(stored.value(QStringLiteral("forwardAudio")).toString(), "true");
    }
}

// A settings file that does not parse: kept aside, and the window says so.
TEST_F(SettingsAndForgetTest, AnUnreadableFileKeptAsideIsSaid)
{
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x01\xff not settings\n[General]\nlastDeviceModel=Pixel 8\n");
    file.close();
    view();
    EXPECT_TRUE(QFile::exists(settingsPath() + QStringLiteral(".bad")));
    EXPECT_EQ(model().deviceName(), std::nullopt) << "started afresh";
    EXPECT_TRUE(shown("settings-note"));
    EXPECT_EQ(find<QLabel>("settings-note").text(), text("settings.set_aside"));
}

// "Start at Login" on a full disk: the tick shows what the file is, and the
// menu says why it did not change.
TEST_F(SettingsAndForgetTest, StartAtLoginShowsItsRealStateAndWhyNot)
{
    if (const auto reason = ScratchMount::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
    ScratchMount disk;
    viewModel();
    menu(disk.filePath(QStringLiteral("autostart/lumatra.desktop")));
    QAction* startAtLogin = menuLine("startAtLogin");
    disk.fill();
    startAtLogin->trigger();
    EXPECT_FALSE(startAtLogin->isChecked());
    EXPECT_TRUE(menuLine("settingsProblem")->isVisible());
    EXPECT_EQ(menuLine("settingsProblem")->text(), text("autostart.no_space"));
    disk.free();
    startAtLogin->trigger();
    EXPECT_TRUE(startAtLogin->isChecked());
    EXPECT_FALSE(menuLine("settingsProblem")->isVisible());
}

TEST_F(SettingsAndForgetTest, TheNotificationsSwitchIsOnUntilSwitchedOff)
{
    view();
    auto& box = find<QCheckBox>("option-notifications");
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(box.text(), text("mirror.notifications"));
    box.click();
    EXPECT_FALSE(model().showNotifications());
    EXPECT_EQ(storedValue(QStringLiteral("showNotifications")).toString(), "false");
}

// Forgetting asks first; confirmed, it closes the mirror, removes the five
// keys and leaves the app as on its first run.
TEST_F(SettingsAndForgetTest, ForgetThisPhoneAsksThenStartsAfresh)
{
    pairAndOpenPhone();
    model().setAlwaysOnTop(true);
    view();
    ASSERT_TRUE(shown("forget-phone"));
    EXPECT_EQ(find<QAbstractButton>("forget-phone").text(), text("forget.action"));

    auto confirmation = [this]() -> QMessageBox* {
        find<QAbstractButton>("forget-phone").click();
        QMessageBox* box = nullptr;
        testing::waitUntil([&] {
            box = view().findChild<QMessageBox*>(QStringLiteral("forget-confirmation"));
            return box && box->isVisible();
        });
        return box;
    };
    QMessageBox* box = confirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), text("forget.question").arg(testing::scriptedPhone::model));
    box->findChild<QAbstractButton*>(QStringLiteral("forget-cancel"))->click();
    EXPECT_TRUE(model().mirroring());
    EXPECT_EQ(model().deviceName(), testing::scriptedPhone::model);

    box = confirmation();
    ASSERT_TRUE(box);
    box->findChild<QAbstractButton*>(QStringLiteral("forget-confirm"))->click();
    settle();
    EXPECT_FALSE(model().mirroring());
    EXPECT_FALSE(model().session().running());
    EXPECT_FALSE(model().wantsMirror());
    EXPECT_EQ(model().deviceName(), std::nullopt);
    EXPECT_EQ(model().status(), MirrorStatus(MirrorStatus::firstConnection));
    EXPECT_TRUE(model().showPairing());
    EXPECT_EQ(storedKeys(), QStringList{QStringLiteral("alwaysOnTop")}) << "the options stay";
    EXPECT_FALSE(shown("forget-phone"));

    // As on a first run, also for the next start.
    model_->shutdown();
    view_.reset();
    model_.reset();
    EXPECT_EQ(viewModel().deviceName(), std::nullopt);
    EXPECT_EQ(viewModel().status(), MirrorStatus(MirrorStatus::firstConnection));
}

} // namespace
} // namespace lumatra
