#include "ArchiveMember.h"

#include <QStringList>

namespace lumatra {

namespace {

// The parts of a relative path, "." and empty parts dropped; none when it is
// absolute or has a "..", even one that would come back: nothing honest
// needs it.
std::optional<QStringList> descending(const QString& path)
{
    if (path.startsWith(u'/'))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts;
}

} // namespace

std::optional<QString> ArchiveMember::safePath() const
{
    const auto parts = descending(path);
    if (!parts)
        return std::nullopt;
    // "./": the folder itself.
    if (parts->isEmpty())
        return type == Type::directory ? std::optional(QString()) : std::nullopt;
    switch (type) {
    case Type::file:
    case Type::directory: break;
    case Type::symlink: {
        // A link that only descends from its own folder stays inside, and so
        // does a chain of them.
        const auto target = descending(linkTarget);
        if (!target || target->isEmpty())
            return std::nullopt;
        break;
    }
    case Type::hardlink:
    case Type::other: return std::nullopt;
    }
    return parts->join(u'/');
}

} // namespace lumatra
