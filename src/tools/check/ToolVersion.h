#pragma once

#include <QString>

#include <compare>
#include <optional>

namespace lumatra {

// A tool's release number as its version command prints it ("29.0.6", "2.4").
// Missing parts count as 0, so "2.4" compares equal to "2.4.0".
struct ToolVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    // "29.0.6", or "2.4" when the patch number is 0.
    QString text() const;

    friend auto operator<=>(const ToolVersion&, const ToolVersion&) = default;
};

// The platform-tools release of `adb version`'s output, from its "Version
// 35.0.2-12147458" line (a packager's epoch "1:" is skipped). Old adbs print
// only "Android Debug Bridge version 1.0.N": up to 1.0.40 that number stands
// in (it compares below every release that can pair); 1.0.41 alone spans
// releases 29 to 35 and tells nothing, so it gives none, as does anything else.
std::optional<ToolVersion> adbVersion(const QString& output);

// The release of `scrcpy --version`'s output, from its first line "scrcpy 2.4
// <https://...>" (a git build prints "scrcpy v2.4-12-gabcdef"); none otherwise.
std::optional<ToolVersion> scrcpyVersion(const QString& output);

} // namespace lumatra
