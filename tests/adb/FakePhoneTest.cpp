// The fake phone as Debian's adb server sees it: the parts of the protocol
// and of its controls that other tests build on without checking.

#include "support/adb/FakePhone.h"
#include "support/adb/PhoneConnection.h"
#include "support/adb/RealAdbTest.h"
#include "support/base/EventLoopWait.h"
#include "tools/process/ChildProcess.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::outcomeOf;
using testing::waitUntil;

class FakePhoneOverAdb : public testing::RealAdbTest {
protected:
    void SetUp() override
    {
        RealAdbTest::SetUp();
        phone.start();
        connect(phone);
    }

    testing::FakePhone phone;
};

TEST_F(FakePhoneOverAdb, AnswersAsAPhoneWould)
{
    // Goes out as several shell packets, which must arrive whole and in order.
    const QString bulk = QString(300 * 1024, QLatin1Char('x')) + QLatin1Char('\n');
    phone.setShellResult(QStringLiteral("dump"), bulk, 0);
    phone.setShellResult(QStringLiteral("fail"), QStringLiteral("out\n"), 7,
                         QStringLiteral("err\n"));
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        QString output;
    } cases[] = {
        {"output larger than one write", {"shell", "dump"}, 0, bulk},
        {"output, error output and status", {"shell", "fail"}, 7, "out\nerr\n"},
        {"unknown command",
         {"shell", "frobnicate", "now"},
         127,
         "/system/bin/sh: frobnicate: not found\n"},
        {"service it does not offer", {"reverse", "--list"}, 1, "error: closed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = adb(QStringList{QStringLiteral("-s"), phone.address()} + c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST_F(FakePhoneOverAdb, DropsOffAndComesBackOnAnotherPort)
{
    const QString before = phone.address();
    phone.dropOff();
    EXPECT_FALSE(phone.isListening());
    EXPECT_TRUE(waitUntil(
        [&] {
            return testing::listsDevice(adb({QStringLiteral("devices")}).output, before,
                                        QStringLiteral("offline"));
        },
        5s));

    phone.comeBack(0);
    ASSERT_NE(phone.address(), before);
    connect(phone);
    EXPECT_EQ(adb({QStringLiteral("-s"), phone.address(), QStringLiteral("shell"),
                   QStringLiteral("true")})
                  .status,
              0);
}

TEST_F(FakePhoneOverAdb, ServesFromItsOwnProcessUntilTerminated)
{
    const QStringList flags{"--serial", "OTHER42", "--shell", "echo hi",
                            "--stdout", "hi\n",    "--exit",  "3"};
    ChildProcess process({QStringLiteral(LUMATRA_FAKE_PHONE), flags, folder.environment(),
                          ChildProcess::Input::null, ChildProcess::Output::merged});
    QByteArray printed;
    process.setOutputHandler([&](const QByteArray& bytes) { printed += bytes; });
    ASSERT_TRUE(waitUntil([&] { return printed.endsWith('\n'); }, 5s));
    const QString address = QStringLiteral("127.0.0.1:") + QString::fromLatin1(printed.trimmed());

    const auto connected = outcomeOf(testing::connectPhone(tools, address));
    ASSERT_TRUE(connected.succeeded() && connected.get()) << qPrintable(address);
    const auto serial = adb({"-s", address, "shell", "getprop", "ro.serialno"});
    EXPECT_EQ(serial.output, QStringLiteral("OTHER42\n"));
    const auto echo = adb({"-s", address, "shell", "echo", "hi"});
    EXPECT_EQ(echo.status, 3);
    EXPECT_EQ(echo.output, QStringLiteral("hi\n"));

    process.terminate();
    ASSERT_TRUE(waitUntil([&] { return process.exit().has_value(); }, 5s));
    EXPECT_EQ(process.exit(), (ProcessExit{ProcessExit::exited, 0}));
}

} // namespace
} // namespace lumatra
