#include "ToolsReportText.h"

namespace lumatra {

namespace {

// All values in one pass, so a "%1" inside a path is not filled again.
QString filled(const QString& text, const QStringList& values)
{
    switch (values.size()) {
    case 0:
        return text;
    case 1:
        return text.arg(values[0]);
    case 2:
        return text.arg(values[0], values[1]);
    case 3:
        return text.arg(values[0], values[1], values[2]);
    default:
        return text.arg(values[0], values[1], values[2], values[3]);
    }
}

// "11.0 MB", "640 KB": a size as a download shows it (decimal units).
QString sizeText(qint64 bytes)
{
    if (bytes >= 1000 * 1000)
        return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    return QString::number((bytes + 999) / 1000) + QStringLiteral(" KB");
}

bool isPackage(const ToolsReport& report)
{
    return report.installation.kind == AppInstallation::Kind::package;
}

bool scrcpyMissing(const ToolsReport& report)
{
    return report.scrcpy.state == ToolProbe::State::missing;
}

} // namespace

bool toolsDownloadHelps(const ToolsReport& report)
{
    return !report.complete() && report.installation.architecture == QLatin1String("x86_64");
}

QStringList toolsAdviceKeys(const ToolsReport& report)
{
    QStringList keys;
    if (report.complete())
        return keys;
    if (toolsDownloadHelps(report))
        keys << QStringLiteral("tools.advice.get");
    if (!isPackage(report) || report.place != ToolsPlace::Kind::application)
        return keys;
    const auto& system = report.installation;
    // The package links Debian's adb: the newer one from backports takes its place.
    if (!report.canPair() && system.systemId == QLatin1String("debian") &&
        system.systemVersion == QLatin1String("12"))
        keys << QStringLiteral("tools.advice.backports_adb");
    // The package was built linking the system's scrcpy, which is not installed.
    if (scrcpyMissing(report) && report.scrcpyPackaged)
        keys << (system.systemId == QLatin1String("debian") &&
                         system.systemVersion == QLatin1String("13")
                     ? QStringLiteral("tools.advice.apt_scrcpy_backports")
                     : QStringLiteral("tools.advice.apt_scrcpy"));
    return keys;
}

QStringList toolsReportLines(const ToolsReport& report,
                             const std::function<QString(const QString&)>& text)
{
    // An installed Lumatra cannot be rebuilt with other settings, and its
    // folder belongs to the package manager: its findings say only what is wrong.
    const QString variant = isPackage(report) ? QStringLiteral(".package") : QString();
    QStringList lines;
    for (const auto& problem : report.problems())
        lines << filled(text(problem.key + variant), problem.arguments);
    if (lines.isEmpty())
        lines << filled(text(QStringLiteral("tools.ready")),
                        {report.adb.versionText(), report.scrcpy.versionText()});
    for (const QString& key : toolsAdviceKeys(report))
        lines << text(key);
    lines << filled(text(report.place == ToolsPlace::Kind::user
                             ? QStringLiteral("tools.place.user")
                             : QStringLiteral("tools.place.application")),
                    {report.folder});
    return lines;
}

QString toolsDownloadText(const ToolsInstallation::Progress& progress, const QString& version,
                          const std::function<QString(const QString&)>& text)
{
    if (progress.percent() < 0)
        return filled(text(QStringLiteral("install.progress_unknown")),
                      {version, sizeText(progress.received)});
    return filled(text(QStringLiteral("install.progress")),
                  {version, sizeText(progress.received), sizeText(progress.total),
                   QString::number(progress.percent())});
}

QString toolsDownloadFailureText(const ToolsInstallFailure& failure,
                                 const std::function<QString(const QString&)>& text)
{
    const QString line = text(failure.key());
    return line.contains(QLatin1String("%1")) ? line.arg(failure.detail()) : line;
}

} // namespace lumatra
