#include "ConnectOutput.h"

#include <QStringList>

#include <algorithm>

namespace lumatra {

bool connectSucceeded(const CommandResult& result)
{
    if (result.status != 0)
        return false;
    const QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
    return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("connected to ")) ||
               line.startsWith(QLatin1String("already connected to "));
    });
}

} // namespace lumatra
