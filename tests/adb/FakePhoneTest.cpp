// The fake phone as Debian's adb server sees it: the parts of the protocol
// and of its controls that other tests build on without checking.

#include "support/adb/FakePhone.h"
#include "support/adb/PhoneConnection.h"
#include "support/adb/RealAdbTest.h"
#include "support/base/EventLoopWait.h"
#include "async/Operation.h"
#include "tools/process/ChildProcess.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
        {"service it does not offer", {"jdwp"}, 1, "error: closed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = adb(QStringList{QStringLiteral("-s"), phone.address()} + c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.output);
    }
}

// `adb reverse` as adbd answers it; the listeners belong to the connection.
TEST_F(FakePhoneOverAdb, KeepsReverseTunnelsAsAdbdDoes)
{
    const struct {
        QStringList arguments;
        int status;
        QString output;
    } steps[] = {
        {{"reverse", "localabstract:one", "tcp:27183"}, 0, ""},
        {{"reverse", "--no-rebind", "localabstract:one", "tcp:1"},
         1,
         "adb: error: cannot rebind existing socket\n"},
        {{"reverse", "localabstract:two", "tcp:27184"}, 0, ""},
        {{"reverse", "localabstract:two", "tcp:27185"}, 0, ""},
        // adb prints the listing and a line break of its own.
        {{"reverse", "--list"},
         0,
         "(reverse) localabstract:one tcp:27183\n(reverse) localabstract:two tcp:27185\n\n"},
        {{"reverse", "--remove", "localabstract:one"}, 0, ""},
        {{"reverse", "--remove", "localabstract:one"},
         1,
         "adb: error: listener 'localabstract:one' not found\n"},
        {{"reverse", "--list"}, 0, "(reverse) localabstract:two tcp:27185\n\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(qPrintable(step.arguments.join(u' ')));
        const auto result = adb(QStringList{QStringLiteral("-s"), phone.address()} + step.arguments);
        EXPECT_EQ(result.status, step.status);
        EXPECT_EQ(result.output, step.output);
    }
    EXPECT_EQ(phone.reverseTunnels(), QStringList{"localabstract:two tcp:27185"});
    EXPECT_EQ(adb({"-s", phone.address(), "reverse", "--remove-all"}).status, 0);
    EXPECT_TRUE(phone.reverseTunnels().isEmpty());

    phone.refuseReverse(true);
    const auto refused = adb({"-s", phone.address(), "reverse", "localabstract:one", "tcp:1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "adb: error: closed\n");
    EXPECT_TRUE(phone.reverseTunnels().isEmpty());
}

// The server started over adb connects its sockets to the client through the
// reverse tunnel named after it: the phone opens a stream to the host's end
// for each, video first; the first carries the device's name, and no dummy
// byte comes before it. Without the tunnel its connect is refused.
TEST_F(FakePhoneOverAdb, MirrorServerConnectsThroughTheReverseTunnel)
{
    testing::TestPatternVideo video; // nothing decodes these packets here
    video.width = 32;
    video.height = 48;
    video.packets = {{"config", true, false}, {"frame", false, true}};
    phone.setVideo(video);
    QTemporaryFile jar;
    ASSERT_TRUE(jar.open());
    jar.write("dex");
    jar.flush();
    const QString address = phone.address();
    ASSERT_EQ(
        adb({"-s", address, "push", jar.fileName(), "/data/local/tmp/scrcpy-server.jar"}).status,
        0);
    const QString start =
        QStringLiteral("CLASSPATH=/data/local/tmp/scrcpy-server.jar app_process / "
                       "com.genymobile.scrcpy.Server 3.3.4 scid=0000002a audio=false");

    const auto refused = adb({"-s", address, "shell", start});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.output.contains("[server] ERROR: Connection refused")) << qPrintable(refused.output);

    QTcpServer client;
    ASSERT_TRUE(client.listen(QHostAddress::LocalHost));
    const QString tunnel = QStringLiteral("localabstract:scrcpy_0000002a");
    ASSERT_EQ(adb({"-s", address, "reverse", tunnel, "tcp:" + QString::number(client.serverPort())})
                  .status,
              0);
    auto server =
        Operation<CommandResult>::start(tools.command({"-s", address, "shell", start}, {}, 30s));
    std::vector<std::unique_ptr<QTcpSocket>> sockets; // video, control
    ASSERT_TRUE(waitUntil([&] {
        while (client.hasPendingConnections())
            sockets.emplace_back(client.nextPendingConnection());
        return sockets.size() == 2;
    })) << sockets.size();
    QByteArray first;
    ASSERT_TRUE(waitUntil([&] {
        first += sockets[0]->readAll();
        return first.size() >= 64 + 12;
    }));
    EXPECT_EQ(first.left(64), testing::fakePhone::model.toUtf8().leftJustified(64, '\0'));
    EXPECT_EQ(first.mid(64, 4), "h264");

    // The client takes the tunnel down once connected; the server runs on
    // until its sockets close.
    EXPECT_EQ(adb({"-s", address, "reverse", "--remove", tunnel}).status, 0);
    EXPECT_TRUE(phone.mirrorServerRunning());
    sockets.clear();
    EXPECT_TRUE(waitUntil([&] { return !phone.mirrorServerRunning() && server.isFinished(); }));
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
