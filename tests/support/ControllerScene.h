#pragma once

#include "ScriptedTools.h"
#include "async/ManualClock.h"
#include "controller/MirrorModel.h"

#include <QTemporaryDir>

#include <memory>

namespace lumatra::testing {

// A controller as the views meet it: scripted tools, virtual time, a settings
// file of its own and the built string tables, brought into the states a user
// sees. The controller is built on first use of `model()`.
class ControllerScene {
public:
    // The phone every scene mirrors.
    static const WirelessDevice phone;

    explicit ControllerScene(InterfaceLanguage language = InterfaceLanguage::english);

    MirrorModel& model();
    ScriptedTools& tools() { return *tools_; }
    ManualClock& clock() { return clock_; }

    // Before the controller is built: a phone was paired before.
    void rememberPhone();
    // A connection attempt that waits until it is cancelled.
    void startAttempt(const QString& status = QStringLiteral("status.finding"));
    void startMirror();
    // The mirror ends with a failure the controller gives up on ("error.mirror").
    void failMirror();

private:
    QTemporaryDir dir_;
    ManualClock clock_;
    InterfaceLanguage language_;
    ScriptedTools* tools_ = nullptr;
    std::unique_ptr<MirrorModel> model_;
};

} // namespace lumatra::testing
