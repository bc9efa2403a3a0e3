#include "InstallerMessage.h"

#include <QList>

namespace lumatra {

InstallerMessage InstallerMessage::progress(qint64 received, qint64 total)
{
    return {Type::progress, received, total, ToolsInstallFailure::unavailable, {}};
}

InstallerMessage InstallerMessage::failed(ToolsInstallFailure::Kind kind, const QString& detail)
{
    return {Type::failed, 0, -1, kind, detail};
}

InstallerMessage InstallerMessage::installed(const QString& folder)
{
    return {Type::installed, 0, -1, ToolsInstallFailure::unavailable, folder};
}

QByteArray InstallerMessage::line() const
{
    QString oneLine = detail;
    oneLine.replace(u'\n', u' ').replace(u'\r', u' ');
    switch (type) {
    case Type::progress:
        return "progress " + QByteArray::number(received) + ' ' + QByteArray::number(total) + '\n';
    case Type::failed: {
        QByteArray line = QByteArray("failed ") + ToolsInstallFailure::name(failure);
        if (!oneLine.isEmpty())
            line += ' ' + oneLine.toUtf8();
        return line + '\n';
    }
    case Type::installed: break;
    }
    return "installed " + oneLine.toUtf8() + '\n';
}

std::optional<InstallerMessage> InstallerMessage::parse(const QByteArray& line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray word = space < 0 ? line : line.left(space);
    const QByteArray rest = space < 0 ? QByteArray() : line.mid(space + 1);
    if (word == "progress") {
        const QList<QByteArray> numbers = rest.split(' ');
        bool receivedOk = false;
        bool totalOk = false;
        if (numbers.size() != 2)
            return std::nullopt;
        const qint64 received = numbers[0].toLongLong(&receivedOk);
        const qint64 total = numbers[1].toLongLong(&totalOk);
        if (!receivedOk || !totalOk || received < 0 || total < -1)
            return std::nullopt;
        return progress(received, total);
    }
    if (word == "failed") {
        const qsizetype gap = rest.indexOf(' ');
        const auto kind = ToolsInstallFailure::fromName(gap < 0 ? rest : rest.left(gap));
        if (!kind)
            return std::nullopt;
        return failed(*kind, gap < 0 ? QString() : QString::fromUtf8(rest.mid(gap + 1)));
    }
    if (word == "installed" && !rest.isEmpty())
        return installed(QString::fromUtf8(rest));
    return std::nullopt;
}

} // namespace lumatra
