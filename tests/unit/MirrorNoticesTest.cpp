#include "controller/MirrorNotices.h"

#include "support/base/QtPrinting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumatra {
namespace {

// What each run of events tells the desktop, one letter a notice: L lost,
// B back, S stopped, P paired, W withdrawn, "-" nothing.
TEST(MirrorNotices, OneNoticeALossAndNoneAfterTheUserEndedIt)
{
    const struct {
        const char* events; // l lost, s started, f failed, p paired, c closed by the user
        const char* told;
    } cases[] = {
        {"s", "-"},           // a mirror opened by the user is no news
        {"lslsls", "LBLBLB"}, // a flapping phone: the notifier shows them in one place
        {"lll s", "L-- B"},   // recovery's own retries: one notice for the loss
        {"lf", "LS"},         // recovery gave up
        {"f", "-"},           // an error the window shows, not a loss
        {"lc", "LW"},         // the user cancelled the recovery: its notice goes
        {"lcs", "LW-"},       // and a mirror the user opens again is no news
        {"c", "-"},           // nothing to take back
        {"lsc", "LBW"},       // "back" is stale once the user closes the mirror
        {"p", "P"},           // a new phone paired and mirrored
        {"pc", "P-"},         // the pairing's news stays true
        {"lp s", "LP -"},     // a pairing during a loss ends that loss
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        MirrorNotices notices;
        std::string told;
        for (const char* e = c.events; *e; ++e) {
            std::optional<MirrorNotice> notice;
            switch (*e) {
            case 'l':
                notice = notices.mirrorLost(QStringLiteral("Pixel 8"));
                break;
            case 's':
                notice = notices.mirrorStarted(QStringLiteral("Pixel 8"));
                break;
            case 'f':
                notice = notices.failed(MirrorError::noDevice);
                break;
            case 'p':
                notice = notices.paired(QStringLiteral("Pixel 8"));
                break;
            case 'c':
                notice = notices.closedByUser();
                break;
            default:
                told += ' ';
                continue;
            }
            told += !notice ? '-' : "LBSPW"[notice->kind];
            if (notice && notice->kind == MirrorNotice::stopped) {
                EXPECT_EQ(notice->error, std::optional(MirrorError(MirrorError::noDevice)));
            }
            if (notice &&
                (notice->kind == MirrorNotice::lost || notice->kind == MirrorNotice::back)) {
                EXPECT_EQ(notice->phone, "Pixel 8");
            }
        }
        EXPECT_EQ(told, c.told);
    }
}

} // namespace
} // namespace lumatra
