#include "ControllerScene.h"

#include "EventLoopWait.h"

#include <QSettings>

namespace lumatra::testing {

const WirelessDevice ControllerScene::phone{QStringLiteral("10.0.0.7:40001"),
                                            QStringLiteral("Pixel 8")};

namespace {

QString settingsPath(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("Lumatra.conf"));
}

} // namespace

ControllerScene::ControllerScene(InterfaceLanguage language) : language_(language)
{
    QSettings(settingsPath(dir_), QSettings::IniFormat)
        .setValue(QStringLiteral("interfaceLanguage"), language.rawValue());
}

MirrorModel& ControllerScene::model()
{
    if (!model_) {
        auto tools = std::make_unique<ScriptedTools>(clock_);
        tools_ = tools.get();
        MirrorModel::Setup setup;
        setup.tools = std::move(tools);
        setup.clock = &clock_;
        setup.defaults = std::make_unique<QSettings>(settingsPath(dir_), QSettings::IniFormat);
        setup.systemLanguages = QStringList{language_.rawValue()};
        setup.bundle = ResourceBundle{QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}};
        setup.displays = [] { return DisplayLayout{}; };
        setup.version = QStringLiteral("1.0.0");
        model_ = std::make_unique<MirrorModel>(std::move(setup));
    }
    return *model_;
}

void ControllerScene::rememberPhone()
{
    QSettings(settingsPath(dir_), QSettings::IniFormat)
        .setValue(QStringLiteral("lastDeviceModel"), phone.name);
}

void ControllerScene::startAttempt(const QString& status)
{
    model().perform(status, [this]() -> Task<void> { co_await clock_.sleep(std::chrono::hours(1)); });
}

void ControllerScene::startMirror() { model().launch(phone, false); }

void ControllerScene::failMirror()
{
    startMirror();
    tools().endLastMirror(1, "ERROR: Video encoder failed\n");
    waitUntil([this] { return !model().mirroring(); });
}

} // namespace lumatra::testing
