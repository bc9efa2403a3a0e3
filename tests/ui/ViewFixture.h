#pragma once

#include "async/ManualClock.h"
#include "controller/MirrorModel.h"
#include "support/ScriptedTools.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra::testing {

// What the views are tested over: a controller with scripted tools, virtual
// time, a settings file of its own, the built string tables and English as
// the system language. The external display is attached as `displays` says.
class ViewFixture : public ::testing::Test {
protected:
    ~ViewFixture() override;

    void storeSetting(const QString& key, const QVariant& value);
    QVariant storedSetting(const QString& key) const;
    void clearSettings();

    // The collaborators for a new controller; `tools()` is then its tools.
    MirrorModel::Setup setup();
    // A controller made from `setup()`, built on first use.
    MirrorModel& model();
    ScriptedTools& tools() { return *tools_; }

    // A remembered phone in the settings, for a controller made after this.
    void rememberPhone(const QString& name = QStringLiteral("Pixel 8"));
    // The controller runs a connection flow that waits on virtual time.
    void startBusyFlow(MirrorModel& model);
    // A mirror running for the remembered phone.
    void startMirror(MirrorModel& model);

    QTemporaryDir dir_;
    ManualClock clock_;
    DisplayLayout displays_;

private:
    ScriptedTools* tools_ = nullptr;
    std::unique_ptr<MirrorModel> model_;
};

// The built application's texts.
ResourceBundle builtBundle();

} // namespace lumatra::testing
