#include "ViewFixture.h"

#include <QSettings>

namespace lumatra::testing {

namespace {

QString settingsPath(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("Lumatra.conf")); }

} // namespace

ResourceBundle builtBundle() { return {QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}}; }

ViewFixture::~ViewFixture()
{
    // A running mirror is a real child: end it with the controller.
    if (model_)
        model_->shutdown();
}

void ViewFixture::storeSetting(const QString& key, const QVariant& value)
{
    QSettings(settingsPath(dir_), QSettings::IniFormat).setValue(key, value);
}

QVariant ViewFixture::storedSetting(const QString& key) const
{
    return QSettings(settingsPath(dir_), QSettings::IniFormat).value(key);
}

void ViewFixture::clearSettings() { QSettings(settingsPath(dir_), QSettings::IniFormat).clear(); }

MirrorModel::Setup ViewFixture::setup()
{
    auto tools = std::make_unique<ScriptedTools>(clock_);
    tools_ = tools.get();
    MirrorModel::Setup setup;
    setup.tools = std::move(tools);
    setup.clock = &clock_;
    setup.defaults = std::make_unique<QSettings>(settingsPath(dir_), QSettings::IniFormat);
    setup.systemLanguages = QStringList{QStringLiteral("en-US")};
    setup.bundle = builtBundle();
    setup.displays = [this] { return displays_; };
    return setup;
}

MirrorModel& ViewFixture::model()
{
    if (!model_)
        model_ = std::make_unique<MirrorModel>(setup());
    return *model_;
}

void ViewFixture::rememberPhone(const QString& name)
{
    storeSetting(QStringLiteral("lastDeviceModel"), name);
    storeSetting(QStringLiteral("lastTransport"), QStringLiteral("10.0.0.7:40001"));
}

void ViewFixture::startBusyFlow(MirrorModel& model)
{
    model.perform(QStringLiteral("status.finding"),
                  [this]() -> Task<void> { co_await clock_.sleep(std::chrono::hours(1)); });
}

void ViewFixture::startMirror(MirrorModel& model)
{
    model.launch({QStringLiteral("10.0.0.7:40001"), QStringLiteral("Pixel 8")}, false);
}

} // namespace lumatra::testing
