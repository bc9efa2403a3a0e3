#include "tools/adb/ConnectOutput.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(ConnectOutput, SucceedsOnlyWhenAdbSaysConnected)
{
    const struct {
        const char* label;
        int status;
        QString output;
        bool connected;
    } cases[] = {
        {"adb 29 and 34: connected", 0, "connected to 127.0.0.1:16001\n", true},
        {"adb 29 and 34: already connected", 0, "already connected to 127.0.0.1:16001\n", true},
        {"after other lines, CRLF endings", 0,
         "* daemon started successfully\r\nconnected to 10.0.0.7:5555\r\n", true},
        {"adb 29 and 34 exit 0 on a closed port", 0,
         "failed to connect to '127.0.0.1:16002': Connection refused\n", false},
        {"adb 29 and 34 exit 0 when the phone never answers", 0,
         "failed to connect to 10.255.255.2:5555\n", false},
        {"failure first, no success line", 0,
         "failed to connect to 10.0.0.7:5555\ncannot connect to 10.0.0.7:5555\n", false},
        {"must be at the very start of a line", 0, " connected to 10.0.0.7:5555\n", false},
        {"letter case counts", 0, "Connected to 10.0.0.7:5555\n", false},
        {"the words inside another line", 0, "unable to connect to 10.0.0.7:5555\n", false},
        {"no space after to", 0, "connected to\n", false},
        {"non-zero status", 1, "connected to 10.0.0.7:5555\n", false},
        {"nothing", 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(connectSucceeded({c.status, c.output}), c.connected);
    }
}

} // namespace
} // namespace lumatra
