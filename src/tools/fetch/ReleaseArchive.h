#pragma once

#include "tools/install/ToolsInstallFailure.h"

#include <QString>
#include <QtGlobal>

#include <csignal>
#include <optional>

namespace lumatra {

// Unpacks the release's .tar.gz with libarchive into an empty folder: only
// gzip and tar are read, every member's path is checked by ArchiveMember
// before anything is written, no owner or set-id bit is restored, and at
// most `maximum` bytes are written in all.
class ReleaseArchive {
public:
    // Unpacks `archive` into `folder`; none on success, else what failed
    // (what was written stays in `folder` for the caller to remove). Stops
    // with none written further once `*stop` is set (a signal handler's flag).
    static std::optional<ToolsInstallFailure> unpack(const QString& archive, const QString& folder,
                                                     qint64 maximum,
                                                     const volatile std::sig_atomic_t* stop);
};

} // namespace lumatra
