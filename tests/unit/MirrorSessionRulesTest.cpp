#include "controller/MirrorSession.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using Next = MirrorSession::Next;

// What a mirror's end means. scrcpy says "adb" when adb was not ready and
// exits 2 (or says so) when the phone dropped off; stderr picks the reason.
TEST(MirrorSession, WhatAMirrorsEndMeans)
{
    // As scrcpy 3.3.4 prints them (adb/adb.c, demuxer.c).
    const QByteArray adbFailed = "ERROR: \"adb push\" returned with value 1\n";
    const QByteArray codecFailed = "ERROR: Demuxer 'video': could not open codec\n";
    struct Case {
        const char* label;
        MirrorExit exit;
        bool shortLived;
        bool retryAfterPairing;
        bool fastWindow;
        Next next;
        int shortLivedBefore = 0;
    };
    const Case cases[] = {
        {"closed by the user", MirrorExit(0, {}), false, false, false, Next::close},
        {"closed at once, after pairing", MirrorExit(0, {}), true, true, true, Next::close},
        {"adb not ready for a phone just paired", MirrorExit(1, adbFailed), true, true, false,
         Next::retryFirstMirror},
        {"adb not ready, but not just after pairing", MirrorExit(1, adbFailed), true, false,
         false, Next::fail},
        {"adb failed after a while, just paired", MirrorExit(1, adbFailed), false, true, false,
         Next::fail},
        {"adb failed at once in a fast window", MirrorExit(1, adbFailed), true, false, true,
         Next::recover},
        {"adb failed after a while in a fast window", MirrorExit(1, adbFailed), false, false,
         true, Next::fail},
        {"dropped off after a while", MirrorExit(2, {}), false, false, false, Next::recoverAnew},
        {"dropped off after a while in a window", MirrorExit(2, {}), false, false, true,
         Next::recoverAnew},
        {"dropped off at once: the window stays", MirrorExit(2, {}), true, false, true,
         Next::recover},
        {"dropped off at once just after pairing", MirrorExit(2, {}), true, true, false,
         Next::recover},
        {"another failure", MirrorExit(1, codecFailed), true, true, true, Next::fail},
        {"killed", MirrorExit::bySignal(9, {}), false, false, true, Next::fail},
        {"dropped off at once a second time", MirrorExit(2, {}), true, false, true,
         Next::recover, 1},
        {"dropped off at once a third time: given up", MirrorExit(2, {}), true, false, true,
         Next::fail, 2},
        {"adb failed at once a third time", MirrorExit(1, adbFailed), true, false, true,
         Next::fail, 2},
        {"a long run after short ones", MirrorExit(2, {}), false, false, true,
         Next::recoverAnew, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MirrorSession::next(c.exit, c.shortLived, c.retryAfterPairing, c.fastWindow,
                                      c.shortLivedBefore),
                  c.next);
    }
}

} // namespace
} // namespace lumatra
