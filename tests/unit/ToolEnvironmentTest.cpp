#include "tools/process/ToolEnvironment.h"

#include <gtest/gtest.h>

#include <optional>

namespace lumatra {
namespace {

TEST(ToolEnvironment, ScrubsWhatWouldRedirectAdbAndPointsAtThePrivateServer)
{
    const struct {
        const char* name;
        const char* value;
        std::optional<const char*> given; // none: removed
    } variables[] = {
        {"HOME", "/home/user", "/home/user"},
        {"LANG", "ko_KR.UTF-8", "ko_KR.UTF-8"},
        {"ADB_VENDOR_KEYS", "/keys", std::nullopt},
        {"ADB_TRACE", "all", std::nullopt},
        {"ANDROID_SERIAL", "other", std::nullopt},
        {"ANDROID_ADB_SERVER_PORT", "5037", std::nullopt},
        {"DYLD_INSERT_LIBRARIES", "/x.dylib", std::nullopt},
        {"LD_PRELOAD", "/x.so", std::nullopt},
        {"LD_LIBRARY_PATH", "/x", std::nullopt},
        // A prefix counts only at the start of the name, and only as written.
        {"MY_ADB_HOST", "kept", "kept"},
        {"NOT_ANDROID_HOME", "kept", "kept"},
        {"adb_trace", "kept", "kept"},
        {"Android_Home", "kept", "kept"},
        {"ADB", "/usr/bin/adb", "/usr/bin/adb"},
        {"ANDROID", "kept", "kept"},
        {"LDFLAGS", "-s", "-s"},
        {"OLD_LD_PATH", "kept", "kept"},
        // Replaced whatever they were.
        {"PATH", "/evil:/usr/bin", "/usr/bin:/bin:/usr/sbin:/sbin"},
        {"ADB_SERVER_SOCKET", "tcp:10.0.0.9:5037", "tcp:127.0.0.1:40123"},
        {"ADB_USB", "1", "0"},
    };
    Environment inherited;
    Environment expected;
    for (const auto& v : variables) {
        inherited.insert(QString::fromLatin1(v.name), QString::fromLatin1(v.value));
        if (v.given)
            expected.insert(QString::fromLatin1(v.name), QString::fromLatin1(*v.given));
    }
    inherited.insert(QStringLiteral("ADB_MDNS"), QStringLiteral("1"));

    EXPECT_EQ(toolEnvironment(inherited, 40123, true), expected) << "adb's own mDNS left alone";
    expected.insert(QStringLiteral("ADB_MDNS"), QStringLiteral("0"));
    EXPECT_EQ(toolEnvironment(inherited, 40123, false), expected);
}

TEST(ToolEnvironment, EmptyInheritanceStillGivesTheFixedEntries)
{
    const Environment expected{
        {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin")},
        {QStringLiteral("ADB_SERVER_SOCKET"), QStringLiteral("tcp:127.0.0.1:65535")},
        {QStringLiteral("ADB_USB"), QStringLiteral("0")},
    };
    EXPECT_EQ(toolEnvironment({}, 65535, true), expected);
}

} // namespace
} // namespace lumatra
