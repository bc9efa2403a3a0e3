#include "tools/adb/MirrorError.h"

#include <gtest/gtest.h>

#include <QSet>

#include <unordered_set>

namespace lumatra {
namespace {

// The text keys the language tables are written against, in declaration order.
const std::pair<MirrorError::Case, const char*> keys[] = {
    {MirrorError::toolsMissing, "error.tools"},
    {MirrorError::adbUnavailable, "error.adb"},
    {MirrorError::noDevice, "error.no_device"},
    {MirrorError::multipleDevices, "error.multiple_devices"},
    {MirrorError::wrongDevice, "error.wrong_device"},
    {MirrorError::identityNeeded, "error.device_identity"},
    {MirrorError::invalidCode, "error.code"},
    {MirrorError::invalidAddress, "error.address"},
    {MirrorError::pairingAddressNeeded, "error.pairing_address"},
    {MirrorError::pairingFailed, "error.pair"},
    {MirrorError::pairingUnreachable, "error.pair_unreachable"},
    {MirrorError::pairingInterrupted, "error.pair_interrupted"},
    {MirrorError::pairingIncompleteReply, "error.pair_reply"},
    {MirrorError::pairingTimedOut, "error.pair_timeout"},
    {MirrorError::connectAddressNeeded, "error.connect_address"},
    {MirrorError::connectFailed, "error.connect"},
    {MirrorError::mirrorFailed, "error.mirror"},
    {MirrorError::secondaryDisplayUnavailable, "error.secondary_display"},
};

TEST(MirrorError, EveryCaseHasItsKeyAndComesBackFromIt)
{
    ASSERT_EQ(std::size(MirrorError::allCases), std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i) {
        const auto [value, key] = keys[i];
        SCOPED_TRACE(key);
        EXPECT_EQ(MirrorError::allCases[i], value) << "declaration order";
        EXPECT_STREQ(MirrorError(value).key(), key);
        EXPECT_STREQ(MirrorError(value).what(), key);
        const auto back = MirrorError::fromKey(QString::fromLatin1(key));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->value(), value);
    }
}

TEST(MirrorError, OnlyAnExactKeyNamesACase)
{
    for (const char* text :
         {"", "error", "error.", "ERROR.ADB", "Error.adb", "error.adb ", " error.adb",
          "error.pair_", "error.pairing", "error.adb\n", "status.finding", "toolsMissing"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(MirrorError::fromKey(QString::fromLatin1(text)));
    }
}

TEST(MirrorError, EqualityAndHashGoByCase)
{
    QSet<MirrorError> qtSet;
    std::unordered_set<MirrorError> stdSet;
    for (const auto& [value, key] : keys) {
        const MirrorError fromText = MirrorError::fromKey(QString::fromLatin1(key)).value();
        EXPECT_EQ(MirrorError(value), fromText);
        EXPECT_EQ(qHash(MirrorError(value)), qHash(fromText));
        EXPECT_EQ(std::hash<MirrorError>()(value), std::hash<MirrorError>()(fromText));
        qtSet.insert(value);
        stdSet.insert(value);
    }
    // Distinct cases stay apart in both kinds of set.
    EXPECT_EQ(qtSet.size(), qsizetype(std::size(keys)));
    EXPECT_EQ(stdSet.size(), std::size(keys));
}

} // namespace
} // namespace lumatra
