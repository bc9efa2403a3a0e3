#include "ServiceListParser.h"

#include "discovery/AddressRule.h"
#include "discovery/ServiceNaming.h"

namespace lumatra {

QList<WirelessService> parseServiceList(const QString& output)
{
    QList<WirelessService> services;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 3)
            continue;
        const QString name = fields[0].trimmed();
        const QString type = fields[1].trimmed();
        const auto address = validatedAddress(fields[2]);
        if (name.isEmpty() || type.isEmpty() || !address)
            continue;
        services.append(WirelessService{canonical(name), canonical(type), *address});
    }
    return services;
}

} // namespace lumatra
