#pragma once

#include <QString>

#include <optional>

namespace lumatra {

// One member of the release archive as its header describes it, and the rule
// that keeps unpacking inside the folder it unpacks into: only files,
// folders and links that stay inside, at relative paths that never climb out.
struct ArchiveMember {
    enum class Type { file, directory, symlink, hardlink, other };

    QString path;
    Type type = Type::file;
    QString linkTarget; // a symlink's target

    // The member's path below the folder, "." and empty parts dropped (empty
    // for the folder itself, "./"); none
    // when it is absolute, climbs out with "..", is a link that leads
    // outside or anywhere but down from its own folder (and any hard link:
    // the release has none), or is not a file,
    // folder or link (a device, a pipe).
    std::optional<QString> safePath() const;
};

} // namespace lumatra
