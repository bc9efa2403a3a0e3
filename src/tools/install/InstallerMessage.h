#pragma once

#include "ToolsInstallFailure.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace lumatra {

// One line the download helper writes on its standard output, and reads back
// in the app: how far the download is, why it failed, or where the tools
// now are.
//   progress RECEIVED TOTAL      (TOTAL is -1 while the size is unknown)
//   failed KIND [DETAIL]         (KIND as ToolsInstallFailure::name)
//   installed FOLDER
struct InstallerMessage {
    enum class Type { progress, failed, installed };

    Type type = Type::progress;
    qint64 received = 0;
    qint64 total = -1;
    ToolsInstallFailure::Kind failure = ToolsInstallFailure::unavailable;
    QString detail; // the failure's detail, or the installed folder

    static InstallerMessage progress(qint64 received, qint64 total);
    static InstallerMessage failed(ToolsInstallFailure::Kind kind, const QString& detail = {});
    static InstallerMessage installed(const QString& folder);

    // The line, newline included; a detail's line breaks become spaces.
    QByteArray line() const;
    // A line without its newline; none when it is not one of the above.
    static std::optional<InstallerMessage> parse(const QByteArray& line);

    friend bool operator==(const InstallerMessage&, const InstallerMessage&) = default;
};

} // namespace lumatra
