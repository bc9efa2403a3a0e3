#pragma once

#include "FakePhone.h"
#include "async/Clock.h"
#include "async/Outcome.h"
#include "async/Task.h"
#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "tools/adb/ADBTools.h"
#include "tools/process/CommandResult.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <chrono>
#include <stdexcept>
#include <sys/types.h>

namespace lumatra::testing {

// The outcome of `task`; a test failure (and a failed outcome) when it has
// not ended within `limit`.
template <typename T>
Outcome<T> outcomeOf(Task<T> task, std::chrono::milliseconds limit = 20s)
{
    if (auto outcome = runToEnd(std::move(task), limit))
        return *outcome;
    ADD_FAILURE() << "still running after " << limit.count() << " ms";
    return Outcome<T>::failure(std::make_exception_ptr(std::runtime_error("still running")));
}

// A test of ADBTools with Debian's real adb in a fresh application folder
// (fake scrcpy, private HOME). Afterwards it stops the tools and fails the
// test when any process started with that HOME is still alive.
class RealAdbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs adb with `arguments` against the private server; a test failure
    // (and status -1) when the command fails instead of giving a result.
    CommandResult adb(const QStringList& arguments,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Connects the private server to `phone` (starting the server); a test
    // failure when the phone is not listed as a usable device.
    void connect(const FakePhone& phone);

    AppFolder folder;
    ADBTools tools{folder.path(), nullptr, Clock::system(), folder.environment()};
};

} // namespace lumatra::testing
