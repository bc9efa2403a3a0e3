#include "ViewFixture.h"

namespace lumatra::testing {

ResourceBundle builtBundle() { return {QStringLiteral(LUMATRA_FOLDER "/share/lumatra"), {}}; }

MirrorModel::Setup ViewFixture::viewSetup()
{
    auto collaborators = setup();
    collaborators.bundle = builtBundle();
    return collaborators;
}

MirrorModel& ViewFixture::viewModel()
{
    return model([](MirrorModel::Setup& collaborators) { collaborators.bundle = builtBundle(); });
}

void ViewFixture::clearSettings() { QSettings(settingsPath(), QSettings::IniFormat).clear(); }

void ViewFixture::rememberPhone(const QString& name)
{
    storeSetting(QStringLiteral("lastDeviceModel"), name);
    storeSetting(QStringLiteral("lastTransport"), phone.transport);
}

void ViewFixture::startBusyFlow(MirrorModel& model, const MirrorStatus& status)
{
    model.operation().perform(status,
                  [this]() -> Task<void> { co_await clock_.sleep(std::chrono::hours(1)); });
}

void ViewFixture::startMirror(MirrorModel& model) { model.session().launch(phone, false); }

std::unique_ptr<MirrorAppDelegate> ViewFixture::launchApplication(
    const QStringList& arguments, bool systemTray,
    const std::function<void(MirrorAppDelegate::Setup&)>& adjust)
{
    MirrorAppDelegate::Setup collaborators;
    collaborators.model = viewSetup();
    collaborators.model.displays = nullptr;
    collaborators.arguments = arguments;
    collaborators.systemTrayAvailable = systemTray;
    if (adjust)
        adjust(collaborators);
    auto app = std::make_unique<MirrorAppDelegate>(std::move(collaborators));
    app->applicationDidFinishLaunching();
    return app;
}

} // namespace lumatra::testing
