#include "desktop/NetlinkDumps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace lumatra {
namespace {

using Kind = NetlinkDumps::Kind;

// What the socket reports, in order, and what the rule asks for after each.
struct Step {
    enum Event { start, overrun, done, busy, staleDone } event;
    std::optional<Kind> requested;
    bool complete = false;
};

TEST(NetlinkDumps, AsksForEachDumpInTurnAndReadsAgainOnlyAfterTheRunningOne)
{
    using S = Step;
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"links, then addresses, then whole",
         {{S::start, Kind::links}, {S::done, Kind::addresses}, {S::done, {}, true}}},
        {"events lost during the address dump: its end starts the re-sync",
         {{S::start, Kind::links},
          {S::done, Kind::addresses},
          {S::overrun, {}},
          {S::done, Kind::links},
          {S::done, Kind::addresses},
          {S::done, {}, true}}},
        {"lost twice during one dump: one re-sync",
         {{S::start, Kind::links},
          {S::overrun, {}},
          {S::overrun, {}},
          {S::done, Kind::links},
          {S::done, Kind::addresses},
          {S::done, {}, true}}},
        {"events lost while idle: read again at once",
         {{S::start, Kind::links},
          {S::done, Kind::addresses},
          {S::done, {}, true},
          {S::overrun, Kind::links},
          {S::done, Kind::addresses},
          {S::done, {}, true}}},
        {"a refused request is made again, not taken for the dump's end",
         {{S::start, Kind::links},
          {S::busy, Kind::links},
          {S::done, Kind::addresses},
          {S::busy, Kind::addresses},
          {S::done, {}, true}}},
        {"the end of an earlier request is not this one's",
         {{S::start, Kind::links}, {S::staleDone, {}}, {S::done, Kind::addresses}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetlinkDumps dumps;
        unsigned running = 0;
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            std::optional<NetlinkDumps::Request> asked;
            switch (step.event) {
            case S::start:
                asked = dumps.start();
                break;
            case S::overrun:
                asked = dumps.overrun();
                break;
            case S::done:
                asked = dumps.ended(running, 0);
                break;
            case S::busy:
                asked = dumps.ended(running, -EBUSY);
                break;
            case S::staleDone:
                asked = dumps.ended(running - 1, 0);
                break;
            }
            ASSERT_EQ(asked.has_value(), step.requested.has_value());
            if (asked) {
                EXPECT_EQ(asked->kind, *step.requested);
                EXPECT_GT(asked->sequence, running) << "each request has a new sequence";
                running = asked->sequence;
            }
            EXPECT_EQ(dumps.complete(), step.complete);
        }
    }
}

} // namespace
} // namespace lumatra
