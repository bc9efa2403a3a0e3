#include "tools/mirror/MirrorExit.h"

#include <QFile>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(MirrorExit, DiagnosesTheLikeliestCause)
{
    struct Case {
        const char* label;
        qint32 code;
        QByteArray outputTail;
        const char* reason;
    };
    const Case cases[] = {
        {"status 2 says disconnected by itself", 2, "", MirrorExit::disconnected},
        {"status 2 outranks every text", 2, "ERROR: Could not open video codec",
         MirrorExit::disconnected},
        {"case is ignored", 1, "ERROR: DEVICE DISCONNECTED\n", MirrorExit::disconnected},
        {"version mismatch", 1, "ERROR: Server version (2.1) does not match the client (2.4)",
         MirrorExit::version},
        {"version with mismatch", 1, "Version MISMATCH", MirrorExit::version},
        {"version alone falls through to adb", 1, "scrcpy version 2.4\nERROR: adb push failed",
         MirrorExit::adb},
        {"version alone with nothing else", 1, "scrcpy version 2.4", MirrorExit::unknown},
        {"codec outranks adb", 1, "ERROR: Could not find H.264 codec\nadb: error",
         MirrorExit::codec},
        {"encoder", 1, "ERROR: Encoder error: no encoder for h265", MirrorExit::codec},
        {"decoder", 1, "WARN: Demuxer/decoder stopped", MirrorExit::codec},
        {"port in use", 1, "ERROR: Could not listen on port 27183: address in use",
         MirrorExit::port},
        {"port bind", 1, "ERROR: Could not bind port 27183", MirrorExit::port},
        {"plain substrings: supported and bind", 1, "Audio not supported, bind later",
         MirrorExit::port},
        {"support alone falls through", 1, "INFO: Audio capture not supported on this device",
         MirrorExit::unknown},
        {"port alone falls through to adb", 1, "Reverse port forwarding via adb failed",
         MirrorExit::adb},
        {"server connection", 1, "ERROR: Server connection failed", MirrorExit::adb},
        {"invalid UTF-8 around the words", 1, "\x80\xbf\xff device disconnected \xc3",
         MirrorExit::disconnected},
        {"tail cut inside a character", 1, "\xa9 ERROR: 'adb' failed", MirrorExit::adb},
        {"status 0 with nothing said", 0, "", MirrorExit::unknown},
        {"status 15 is only a status", 15, "INFO: Renderer: opengl", MirrorExit::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const MirrorExit exit(c.code, c.outputTail);
        EXPECT_EQ(exit.code, c.code);
        EXPECT_EQ(exit.reason, QLatin1String(c.reason));
        EXPECT_FALSE(exit.signal);
    }
}

TEST(MirrorExit, EndBySignalIsNeverTakenForAnExitStatus)
{
    struct Case {
        const char* label;
        int signal;
        QByteArray outputTail;
        const char* reason;
    };
    const Case cases[] = {
        {"SIGINT is not status 2", 2, "", MirrorExit::unknown},
        {"SIGINT after a drop-out said so", 2, "ERROR: Device disconnected",
         MirrorExit::disconnected},
        {"SIGTERM", 15, "INFO: Renderer: opengl", MirrorExit::unknown},
        {"SIGKILL after an adb failure", 9, "ERROR: adb push failed", MirrorExit::adb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const MirrorExit exit = MirrorExit::bySignal(c.signal, c.outputTail);
        EXPECT_EQ(exit.signal, c.signal);
        EXPECT_EQ(exit.code, 128 + c.signal) << "shown as a shell shows it";
        EXPECT_EQ(exit.reason, QLatin1String(c.reason));
        EXPECT_NE(exit, MirrorExit(exit.code, c.outputTail)) << "status 128 + N is not signal N";
    }
}

// The real scrcpy 3.3.4 client's output (stdout and stderr, as the app
// keeps them) when the phone failed it, from the system test RealClientEnd.
TEST(MirrorExit, ReadsTheRealClientsEnds)
{
    struct Case {
        const char* fixture;
        qint32 code;
        const char* reason;
    };
    const Case cases[] = {
        {"push-refused", 1, MirrorExit::adb},
        {"server-not-started", 1, MirrorExit::version},
        {"uhid-unavailable", 2, MirrorExit::disconnected},
        {"stream-dropped", 2, MirrorExit::disconnected},
        {"stream-cut", 2, MirrorExit::disconnected},
        {"stream-dropped-through-forward", 2, MirrorExit::disconnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        QFile file(QStringLiteral(LUMATRA_SOURCE_DIR "/tests/fixtures/scrcpy-ends/") +
                   QLatin1String(c.fixture) + QStringLiteral(".txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(MirrorExit(c.code, file.readAll()).reason, QLatin1String(c.reason));
    }
}

} // namespace
} // namespace lumatra
