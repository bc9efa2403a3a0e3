#include "XfceAppTest.h"

#include "support/base/EventLoopWait.h"

#include <csignal>

namespace lumatra::testing {

using namespace std::chrono_literals;

void XfceAppTest::SetUp()
{
    if (const auto reason = XfceSession::unavailableReason())
        GTEST_SKIP() << reason->toStdString();
}

void XfceAppTest::TearDown()
{
    endSession();
}

void XfceAppTest::startApp(const Environment& environment)
{
    output_.clear();
    app_ = std::make_unique<ChildProcess>(ChildProcess::Launch{
        QStringLiteral(LUMATRA_EXECUTABLE), {}, environment, ChildProcess::Input::null,
        ChildProcess::Output::merged});
    app_->setOutputHandler([this](const QByteArray& bytes) { output_ += bytes; });
}

void XfceAppTest::endSession()
{
    if (app_ && app_->isRunning()) {
        ::kill(app_->pid(), SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return app_->exit().has_value(); }, 20s))
            << "lumatra did not end on SIGTERM";
    }
    app_.reset();
    session_.reset();
}

} // namespace lumatra::testing
