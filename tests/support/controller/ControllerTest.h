#pragma once

#include "async/ManualClock.h"
#include "controller/MirrorModel.h"
#include "support/base/LogCapture.h"
#include "support/tools/ScriptedTools.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumatra::testing {

// Whether some message in `log` begins with `text`.
bool mentions(const LogCapture& log, const QString& text);

// A controller over scripted tools, virtual time and a settings file of its own.
class ControllerTest : public ::testing::Test {
protected:
    using Property = MirrorModel::Property;

    QString settingsPath() const { return dir_.filePath(QStringLiteral("Lumatra.conf")); }
    void storeSetting(const QString& key, const QVariant& value);
    QStringList storedKeys() const;
    QVariant storedValue(const QString& key) const;

    // The collaborators of a new controller; `tools_` is then its tools.
    MirrorModel::Setup setup();
    // The controller, built on first use; `adjust` changes its collaborators.
    MirrorModel& model(const std::function<void(MirrorModel::Setup&)>& adjust = {});

    // Delivers queued events: exit reports, operations about to start.
    void settle();

    // A mirror running for `phone` (or `device`), started `runFor` ago.
    void mirrorRunningFor(Clock::Duration runFor, bool retryAfterPairing = false);
    void mirrorRunningFor(const WirelessDevice& device, Clock::Duration runFor,
                          bool retryAfterPairing = false);

    // The status keys shown since the last call, in order.
    QStringList statusTrail();

    static const WirelessDevice phone;

    QTemporaryDir dir_;
    ManualClock clock_;
    DisplayLayout displays_;
    ScriptedTools* tools_ = nullptr;
    std::unique_ptr<MirrorModel> model_;
    std::vector<MirrorModel::Property> notices_;
    QStringList statuses_;
};

} // namespace lumatra::testing
