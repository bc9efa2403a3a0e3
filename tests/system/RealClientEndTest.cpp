// How the real scrcpy client ends when the phone fails it, read the way the
// app reads it: started by ADBTools against a private server run by the real
// adb, its end classified by MirrorExit from the tail of its output. Each
// case's output is kept in the build tree (tests/scrcpy-ends/NAME.txt),
// where the unit table's fixtures were copied from.

#include "support/adb/FakePhone.h"
#include "support/adb/PhoneConnection.h"
#include "support/base/EventLoopWait.h"
#include "support/desktop/XServer.h"
#include "support/process/AppFolder.h"
#include "tools/adb/ADBTools.h"
#include "tools/mirror/MirrorExit.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
using Fault = testing::FakePhone::MirrorFault;

class RealClientEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        mirror_.reset();
        if (tools_)
            tools_->stop();
        EXPECT_TRUE(waitUntil([&] { return folder_.toolProcesses().isEmpty(); }, 10s))
            << "a tool outlived the test";
    }

    // The client's end while the phone has `fault` (set once the mirror
    // shows frames when `midStream`); its output is kept as `name`.txt.
    std::optional<MirrorExit> endWith(Fault fault, bool midStream, const char* name)
    {
        mirror_.reset();
        ended_.reset();
        if (!midStream)
            phone_.setMirrorFault(fault);
        const int frames = phone_.framesSent();
        mirror_ =
            tools_->startMirror({phone_.address(), QStringLiteral("Phone")},
                                {QStringLiteral("--keyboard=uhid"), QStringLiteral("--no-audio")},
                                [this](const MirrorExit& exit) { ended_ = exit; });
        if (midStream) {
            EXPECT_TRUE(waitUntil([&] { return phone_.framesSent() > frames + 2; }, 20s));
            phone_.setMirrorFault(fault);
        }
        EXPECT_TRUE(waitUntil([&] { return ended_.has_value(); }, 30s)) << "still running";
        phone_.setMirrorFault(Fault::none);
        if (ended_)
            keep(name, mirror_->outputTail());
        return ended_;
    }

    static void keep(const char* name, const QByteArray& outputTail)
    {
        const QString dir = QStringLiteral(LUMATRA_BINARY_DIR "/tests/scrcpy-ends");
        QDir().mkpath(dir);
        QFile file(dir + u'/' + QLatin1String(name) + QStringLiteral(".txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(outputTail);
    }

    std::optional<testing::XServer> x_;
    testing::AppFolder folder_;
    testing::FakePhone phone_;
    std::unique_ptr<ADBTools> tools_;
    std::unique_ptr<MirrorProcess> mirror_;
    std::optional<MirrorExit> ended_;
};

TEST_F(RealClientEnd, EachFailureIsReadForWhatItIs)
{
    if (const auto reason = testing::AppFolder::realScrcpyUnavailable())
        GTEST_SKIP() << qPrintable(*reason);
    if (const auto reason = testing::XServer::unavailableReason())
        GTEST_SKIP() << qPrintable(*reason);
    x_.emplace();
    folder_.useRealAdb();
    folder_.useRealScrcpy();
    phone_.setVideo(testing::TestPatternVideo::make(360, 640));
    phone_.start();
    // Made after the X server, so the client inherits its DISPLAY.
    tools_ =
        std::make_unique<ADBTools>(folder_.path(), nullptr, Clock::system(), folder_.environment());
    const auto connected = testing::runToEnd(testing::connectPhone(*tools_, phone_.address()), 20s);
    ASSERT_TRUE(connected && connected->succeeded() && connected->get());

    struct Case {
        const char* name;
        Fault fault;
        bool midStream;
        qint32 code;
        const char* reason;
        bool reverseRefused = false; // the client falls back to `adb forward`
    };
    const Case cases[] = {
        {"push-refused", Fault::refusePush, false, 1, MirrorExit::adb},
        {"server-not-started", Fault::refuseServer, false, 1, MirrorExit::version},
        {"uhid-unavailable", Fault::failUhid, false, 2, MirrorExit::disconnected},
        {"stream-dropped", Fault::dropStream, true, 2, MirrorExit::disconnected},
        {"stream-cut", Fault::dieMidStream, true, 2, MirrorExit::disconnected},
        {"stream-dropped-through-forward", Fault::dropStream, true, 2, MirrorExit::disconnected,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phone_.refuseReverse(c.reverseRefused);
        const auto exit = endWith(c.fault, c.midStream, c.name);
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->code, c.code);
        const QByteArray tail = mirror_->outputTail();
        EXPECT_EQ(exit->reason, QLatin1String(c.reason)) << tail.toStdString();
        EXPECT_EQ(tail.contains("WARN: 'adb reverse' failed, fallback to 'adb forward'"),
                  c.reverseRefused)
            << tail.toStdString();
    }
}

} // namespace
} // namespace lumatra
