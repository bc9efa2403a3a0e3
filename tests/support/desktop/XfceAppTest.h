#pragma once

#include "XfceSession.h"
#include "tools/process/ChildProcess.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lumatra::testing {

// A test of the built `lumatra` in a real Xfce session: the test makes the
// session it needs (`session_`), starts the app in it, and at the end the app
// is stopped (SIGTERM, its exit awaited) before the session goes. Skipped
// where no such session can run.
class XfceAppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the app with `environment` (the session's, or more); what it
    // prints is kept in `output_`.
    void startApp(const Environment& environment);
    // Stops the app, then ends the session, for a test that runs several in turn.
    void endSession();

    std::optional<XfceSession> session_;
    std::unique_ptr<ChildProcess> app_;
    QByteArray output_;
};

} // namespace lumatra::testing
