#pragma once

#include "tools/process/Environment.h"

#include <QString>
#include <QtGlobal>

namespace lumatra {

// The scrcpy project's static x86_64 Linux release that "Get scrcpy"
// downloads: its address, its published SHA-256 and the bounds of a sane
// download. The production values are kept here and nowhere else.
struct ToolsRelease {
    QString version;
    QString url;
    QString sha256; // 64 lowercase hexadecimal digits
    // A bigger download, or a bigger unpacked tree, is refused (the release
    // is ~ 11 MB packed).
    qint64 maximumDownload = 64 * 1024 * 1024;
    qint64 maximumUnpacked = 256 * 1024 * 1024;

    // scrcpy 3.3.4, the version the suite tests with the real client; it
    // holds adb from platform-tools 36.
    static ToolsRelease scrcpy();
    // `scrcpy()` with LUMATRA_TOOLS_URL and LUMATRA_TOOLS_SHA256 from
    // `environment` in place of its address and checksum, where set: how a
    // test points the download at a server of its own.
    static ToolsRelease fromEnvironment(const Environment& environment);

    // Fetched only over HTTPS; plain HTTP only from this machine's loopback,
    // which is what a test's local server is. The checksum must be well formed.
    bool acceptable() const;
};

} // namespace lumatra
