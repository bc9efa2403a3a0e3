#pragma once

#include "tools/install/ToolsInstallFailure.h"

#include <QString>

#include <variant>

namespace lumatra {

// The unpacked release as the tools folder it becomes, and the one step that
// puts it in place.
class ToolsFolder {
public:
    // The one folder the release unpacked to inside `unpacked`, once it holds
    // `scrcpy` and `adb` as executable files and `scrcpy-server` as a file
    // (not links); else incomplete, naming what is missing.
    static std::variant<QString, ToolsInstallFailure> release(const QString& unpacked);

    // Moves `folder` to `target` with one rename on the same file system.
    // When `target` exists the two are exchanged (renameat2 RENAME_EXCHANGE),
    // so the old tools stay whole until the new ones are there, and end up
    // at `folder` for the caller to remove. Everything written is first
    // flushed to the disk.
    static std::optional<ToolsInstallFailure> moveIntoPlace(const QString& folder,
                                                            const QString& target);
};

} // namespace lumatra
