#include "support/controller/ControllerTest.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

class MirrorModelRulesTest : public testing::ControllerTest {};

// What toggleMirror does in each state the mirror can be in: anything wanted
// or running is closed; only an idle controller opens the remembered phone.
TEST_F(MirrorModelRulesTest, ToggleClosesWhateverIsWantedOrRunning)
{
    struct Case {
        const char* label;
        std::function<void(MirrorModel&)> reach;
        bool opens;
    };
    const Case cases[] = {
        {"idle", [](MirrorModel&) {}, true},
        {"mirroring", [](MirrorModel& m) { m.session().launch(phone, false); }, false},
        {"busy", [](MirrorModel& m) {
             m.operation().perform(MirrorStatus::finding, []() -> Task<void> { co_return; });
         }, false},
        {"wanted, waiting for its display", [](MirrorModel& m) {
             m.session().launch(phone, false);
             m.operation().fail(MirrorError::secondaryDisplayUnavailable);
         }, false},
        {"wanted, waiting for the network", [](MirrorModel& m) {
             m.session().launch(phone, false);
             m.recovery().suspend(MirrorStatus::waitingForNetwork);
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        model_.reset();
        storeSetting(QStringLiteral("lastDeviceModel"), QStringLiteral("Pixel 8"));
        auto& m = model();
        c.reach(m);
        m.toggleMirror();
        if (c.opens) {
            EXPECT_TRUE(m.busy());
            EXPECT_EQ(m.status().key(), "status.finding");
        } else {
            EXPECT_FALSE(m.wantsMirror() || m.mirroring() || m.busy());
            EXPECT_FALSE(m.isOperationRunning());
            EXPECT_EQ(m.status().key(), "status.ready");
        }
        m.closeMirror();
        settle();
    }
}

TEST_F(MirrorModelRulesTest, NoConnectionOperationStartsWhileAMirrorRuns)
{
    mirrorRunningFor(1s);
    auto& m = model();
    bool ran = false;
    m.operation().perform(MirrorStatus::pairing, [&]() -> Task<void> {
        ran = true;
        co_return;
    });
    settle();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(m.busy());
    EXPECT_FALSE(m.isOperationRunning());
    EXPECT_EQ(m.status().key(), "status.mirroring");
    EXPECT_TRUE(m.mirroring());
}

// Sets an environment variable for the life of the object.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST_F(MirrorModelRulesTest, SettingsLiveInLumatraConfInTheUserConfigFolder)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const EnvironmentOverride home("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString file = config.filePath(QStringLiteral("Lumatra/Lumatra.conf"));
    QSettings(file, QSettings::IniFormat).setValue("lastDeviceModel", "Pixel 8");

    auto& m = model([](MirrorModel::Setup& setup) { setup.settingsPath.reset(); });
    EXPECT_EQ(m.deviceName(), QStringLiteral("Pixel 8")) << "read from " << file.toStdString();
    m.setAlwaysOnTop(true);
    model_.reset();

    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("alwaysOnTop=true")) << "plain INI text";
    EXPECT_FALSE(QFile::exists(config.filePath(QStringLiteral("Lumatra/Lumatra.ini"))));
}

} // namespace
} // namespace lumatra
