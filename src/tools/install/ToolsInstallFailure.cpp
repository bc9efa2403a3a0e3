#include "ToolsInstallFailure.h"

#include <array>
#include <utility>

namespace lumatra {

namespace {

constexpr std::array names{
    std::pair{ToolsInstallFailure::offline, "offline"},
    std::pair{ToolsInstallFailure::refused, "refused"},
    std::pair{ToolsInstallFailure::hostNotFound, "host_not_found"},
    std::pair{ToolsInstallFailure::timedOut, "timed_out"},
    std::pair{ToolsInstallFailure::secureChannel, "secure_channel"},
    std::pair{ToolsInstallFailure::httpStatus, "http_status"},
    std::pair{ToolsInstallFailure::redirectLoop, "redirect_loop"},
    std::pair{ToolsInstallFailure::truncated, "truncated"},
    std::pair{ToolsInstallFailure::oversized, "oversized"},
    std::pair{ToolsInstallFailure::checksum, "checksum"},
    std::pair{ToolsInstallFailure::diskFull, "disk_full"},
    std::pair{ToolsInstallFailure::writeFailed, "write_failed"},
    std::pair{ToolsInstallFailure::badArchive, "bad_archive"},
    std::pair{ToolsInstallFailure::unsafeMember, "unsafe_member"},
    std::pair{ToolsInstallFailure::incomplete, "incomplete"},
    std::pair{ToolsInstallFailure::busy, "busy"},
    std::pair{ToolsInstallFailure::unavailable, "unavailable"},
};

} // namespace

const char* ToolsInstallFailure::name(Kind kind)
{
    for (const auto& [each, text] : names) {
        if (each == kind)
            return text;
    }
    return "unavailable";
}

std::optional<ToolsInstallFailure::Kind> ToolsInstallFailure::fromName(const QByteArray& name)
{
    for (const auto& [kind, text] : names) {
        if (name == text)
            return kind;
    }
    return std::nullopt;
}

QString ToolsInstallFailure::key() const
{
    return QStringLiteral("install.failed.") + QLatin1String(name(kind_));
}

} // namespace lumatra
