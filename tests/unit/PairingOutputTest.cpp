#include "tools/adb/PairingOutput.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(PairingOutput, ClassifiesAdbsAnswer)
{
    const std::optional<QString> none;
    const std::optional<MirrorError> paired;
    const struct {
        const char* label;
        int status;
        QString output;
        bool serverRunning;
        std::optional<MirrorError> failure;
        std::optional<QString> guid;
        bool unlessUnreachable = false;
    } cases[] = {
        {"paired with an identifier", 0,
         "Enter pairing code: Successfully paired to 192.168.1.20:41235 "
         "[guid=adb-R58M123ABC-XyZ12a]\n",
         true, paired, "adb-R58M123ABC-XyZ12a"},
        {"paired without an identifier", 0, "Successfully paired to 192.168.1.20:41235\n", true,
         paired, none},
        {"identifier before the success text counts too", 0,
         "[guid=adb-x]\nSuccessfully paired\n", true, paired, "adb-x"},
        {"first [guid= and the first ] after it", 0,
         "Successfully paired [guid=a] [guid=b]\n", true, paired, "a"},
        {"empty identifier", 0, "Successfully paired [guid=]\n", true, paired, ""},
        {"unclosed identifier", 0, "Successfully paired [guid=adb-x\n", true, paired, none},
        {"nothing after [guid=", 0, "Successfully paired [guid=", true, paired, none},
        {"guid marker is case-sensitive", 0, "Successfully paired [GUID=adb-x]\n", true, paired,
         none},
        {"success text in other letter case is a failure", 0,
         "successfully paired to 192.168.1.20:41235\n", true, MirrorError::pairingFailed, none},
        {"status 0 without success text", 0, "Enter pairing code: \n", true,
         MirrorError::pairingFailed, none},
        {"success text with non-zero status", 1, "Successfully paired\n", true,
         MirrorError::pairingFailed, none},
        // Debian's adb 34, every refusal: the server's reason is lost.
        {"adb 34: refused, unless unreachable", 1,
         "Enter pairing code: error: protocol fault (couldn't read status message): Success\n",
         true, MirrorError::pairingFailed, none, true},
        {"adb 34: no pairing code on standard input", 1,
         "Enter pairing code: adb: No pairing code provided\n", true, MirrorError::pairingFailed,
         none},
        // adb 29 has no pair command.
        {"adb 29", 1, "adb: unknown command pair\n", true, MirrorError::pairingFailed, none},
        // The server's own reasons, where the client prints them.
        {"server could not reach the port", 1,
         "Enter pairing code: Failed: Unable to start pairing client.\n", true,
         MirrorError::pairingUnreachable, none},
        {"wrong code", 1, "Failed: Wrong password or connection was dropped.\n", true,
         MirrorError::pairingFailed, none},
        // The client's other protocol faults (strerror after the colon).
        {"status length unreadable", 1,
         "error: PROTOCOL FAULT (couldn't read status length): Success\n", true,
         MirrorError::pairingIncompleteReply, none},
        {"reset while reading the status", 1,
         "error: protocol fault (couldn't read status message): Connection reset by peer\n",
         true, MirrorError::pairingInterrupted, none},
        {"other words are a plain failure", 1, "error: Connection refused\n", true,
         MirrorError::pairingFailed, none},
        {"dead server outranks everything adb said", 1,
         "error: protocol fault (couldn't read status message): Success\n", false,
         MirrorError::adbUnavailable, none},
        {"dead server does not spoil a success", 0, "Successfully paired [guid=adb-x]\n", false,
         paired, "adb-x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PairingVerdict verdict = pairingVerdict({c.status, c.output}, c.serverRunning);
        EXPECT_EQ(verdict.failure, c.failure);
        EXPECT_EQ(verdict.guid, c.guid);
        EXPECT_EQ(verdict.unlessUnreachable, c.unlessUnreachable);
    }
}

TEST(PairingOutput, PortForTheLog)
{
    const struct {
        const char* address;
        quint16 port;
    } cases[] = {
        {"192.168.1.20:41235", 41235},
        {"[fe80::1]:41235", 41235},
        {"192.168.1.20:41235:", 41235}, // empty pieces are dropped
        {"192.168.1.20:+80", 80},
        {"192.168.1.20", 0}, // no colon: the whole address is the last piece
        {"pixel.local:port", 0},
        {"10.0.0.7:70000", 0},
        {"10.0.0.7: 80", 0},
        {"", 0},
        {":::", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(pairingPort(c.address), c.port);
    }
}

} // namespace
} // namespace lumatra
