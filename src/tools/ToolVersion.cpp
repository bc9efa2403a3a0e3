#include "ToolVersion.h"

#include <QRegularExpression>

namespace lumatra {

namespace {

// Up to three dot-separated numbers from the capture groups `first`..`first + 2`.
std::optional<ToolVersion> captured(const QRegularExpressionMatch& match, int first)
{
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = true;
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && ok; ++i) {
        const QString part = match.captured(first + i);
        if (!part.isEmpty())
            parts[i] = part.toInt(&ok);
    }
    if (!ok)
        return std::nullopt;
    return ToolVersion{parts[0], parts[1], parts[2]};
}

} // namespace

QString ToolVersion::text() const
{
    if (patch == 0)
        return QStringLiteral("%1.%2").arg(major).arg(minor);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

std::optional<ToolVersion> adbVersion(const QString& output)
{
    static const QRegularExpression release(
        QStringLiteral(R"(^\s*Version\s+(?:\d+:)?(\d{1,6})(?:\.(\d{1,6}))?(?:\.(\d{1,6}))?(?!\d))"),
        QRegularExpression::MultilineOption);
    if (auto version = captured(release.match(output), 1))
        return version;
    static const QRegularExpression bridge(
        QStringLiteral(R"(^\s*Android Debug Bridge version (\d{1,6})\.(\d{1,6})\.(\d{1,6})(?!\d))"),
        QRegularExpression::MultilineOption);
    const auto protocol = captured(bridge.match(output), 1);
    if (protocol && *protocol < ToolVersion{1, 0, 41})
        return protocol;
    return std::nullopt;
}

std::optional<ToolVersion> scrcpyVersion(const QString& output)
{
    static const QRegularExpression first(
        QStringLiteral(R"(^\s*scrcpy\s+v?(\d{1,6})(?:\.(\d{1,6}))?(?:\.(\d{1,6}))?(?!\d))"));
    return captured(first.match(output.section(u'\n', 0, 0)), 1);
}

} // namespace lumatra
