#pragma once

#include <QList>

#include <gtest/gtest.h>

#include <sys/types.h>

namespace lumatra::testing {

// No test may leave a child process behind: after each one, its children
// (zombies included, so every end was also reaped) must be gone within a
// bound. The children running when the listener is made (a test binary's
// own X server or bus) are the binary's, not a test's.
class NoChildLeftBehind : public ::testing::EmptyTestEventListener {
public:
    NoChildLeftBehind();
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    QList<pid_t> strays() const;

    QList<pid_t> before_;
};

} // namespace lumatra::testing
