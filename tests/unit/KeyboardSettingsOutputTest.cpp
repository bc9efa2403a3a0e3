#include "tools/adb/KeyboardSettingsOutput.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

TEST(KeyboardSettingsOutput, TrueOnAWholeStatusOkLine)
{
    const QString started = QStringLiteral(
        "Starting: Intent { act=android.settings.INPUT_METHOD_SETTINGS }\r\n"
        "Status: ok\r\n"
        "LaunchState: COLD\r\n"
        "Activity: com.android.settings/.Settings$InputMethodAndLanguageSettingsActivity\r\n"
        "TotalTime: 412\r\n"
        "WaitTime: 420\r\n"
        "Complete\r\n");
    const struct {
        const char* label;
        int status;
        QString output;
        bool opened;
    } cases[] = {
        {"am start -W as the phone prints it", 0, started, true},
        {"LF endings", 0, "Status: ok\nComplete\n", true},
        {"no line break at all", 0, "Status: ok", true},
        {"Unicode line separator", 0, QStringLiteral("Complete\u2028Status: ok\u2029"), true},
        {"extra text after ok", 0, "Status: ok, but slow\r\n", false},
        {"trailing space", 0, "Status: ok \r\n", false},
        {"leading space", 0, " Status: ok\n", false},
        {"letter case counts", 0, "status: OK\n", false},
        {"timeout", 0, "Status: timeout\nComplete\n", false},
        {"activity not found", 0,
         "Error: Activity not started, unable to resolve Intent { act=x }\n", false},
        {"non-zero status", 1, started, false},
        {"nothing", 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(keyboardSettingsOpened({c.status, c.output}), c.opened);
    }
}

} // namespace
} // namespace lumatra
