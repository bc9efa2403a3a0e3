#pragma once

#include "app/MirrorAppDelegate.h"
#include "support/controller/ControllerTest.h"

#include <functional>

namespace lumatra::testing {

// The controller fixture as the views see it: with the built string tables.
class ViewFixture : public ControllerTest {
protected:
    // The collaborators of a new controller that shows the built texts.
    MirrorModel::Setup viewSetup();
    // The fixture's controller, built on first use with `viewSetup`.
    MirrorModel& viewModel();

    void clearSettings();
    // A remembered phone in the settings, for a controller made after this.
    void rememberPhone(const QString& name = phone.name);
    // The controller runs a connection flow that waits on virtual time.
    void startBusyFlow(MirrorModel& model, const MirrorStatus& status = MirrorStatus::finding);
    // A mirror running for the remembered phone.
    void startMirror(MirrorModel& model);

    // The application over the fixture's tools, seeing Qt's screens, launched
    // with `arguments`.
    // `adjust` changes the collaborators before the application is made.
    std::unique_ptr<MirrorAppDelegate> launchApplication(
        const QStringList& arguments = {}, bool systemTray = true,
        const std::function<void(MirrorAppDelegate::Setup&)>& adjust = {});
};

// The built application's texts.
ResourceBundle builtBundle();

} // namespace lumatra::testing
