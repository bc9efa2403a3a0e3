#include "controller/MirrorStatus.h"
#include "support/base/QtPrinting.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using Kind = MirrorStatus::Kind;

// Every status the controller sets: its key (what the language tables are
// written against), its kind, and whether a tools check may replace it.
struct Row {
    MirrorStatus status;
    const char* key;
    Kind kind;
    bool idleState;
};

const Row rows[] = {
    {MirrorStatus::ready, "status.ready", Kind::idle, true},
    {MirrorStatus::firstConnection, "status.first_connection", Kind::idle, true},
    {MirrorStatus::finding, "status.finding", Kind::working, false},
    {MirrorStatus::findingPairing, "status.finding_pairing", Kind::working, false},
    {MirrorStatus::pairing, "status.pairing", Kind::working, false},
    {MirrorStatus::mirroring, "status.mirroring", Kind::mirroring, false},
    {MirrorStatus::reconnecting, "status.reconnecting", Kind::working, false},
    {MirrorStatus::waitingForWake, "status.waiting_for_wake", Kind::waiting, false},
    {MirrorStatus::waitingForNetwork, "status.waiting_for_network", Kind::waiting, false},
    {MirrorStatus::waitingForPhone, "status.waiting_for_phone", Kind::waiting, false},
    {MirrorStatus::keyboardSettingsFailed, "error.keyboard_settings", Kind::error, false},
    {MirrorStatus::qrTimeout, "error.qr_timeout", Kind::error, false},
    {MirrorStatus::pairingUnsupported, "error.pairing_unsupported", Kind::error, true},
    {MirrorError(MirrorError::toolsMissing), "error.tools", Kind::error, true},
    {MirrorError(MirrorError::noDevice), "error.no_device", Kind::error, false},
    {MirrorError(MirrorError::secondaryDisplayUnavailable), "error.secondary_display", Kind::error,
     false},
    // A failure with no error named shows as the tools' own.
    {MirrorStatus::failed, "error.adb", Kind::error, false},
};

TEST(MirrorStatus, EachStatusHasItsKeyAndKind)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.status.key(), row.key);
        EXPECT_EQ(row.status.kind(), row.kind);
        EXPECT_EQ(row.status.describesIdleState(), row.idleState);
        EXPECT_EQ(row.status.error(), MirrorError::fromKey(row.key));
    }
}

TEST(MirrorStatus, ValuesCompareByStatusAndError)
{
    EXPECT_EQ(MirrorStatus(MirrorError::noDevice), MirrorStatus(MirrorError::noDevice));
    EXPECT_NE(MirrorStatus(MirrorError::noDevice), MirrorStatus(MirrorError::wrongDevice));
    EXPECT_NE(MirrorStatus(MirrorError::adbUnavailable), MirrorStatus(MirrorStatus::ready));
    EXPECT_EQ(MirrorStatus(MirrorStatus::failed), MirrorStatus(MirrorError::adbUnavailable));
}

} // namespace
} // namespace lumatra
