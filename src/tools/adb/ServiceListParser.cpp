#include "ServiceListParser.h"

#include "discovery/AddressRule.h"
#include "discovery/ServiceNaming.h"

namespace lumatra {

QList<WirelessService> parseServiceList(const QString& output)
{
    QList<WirelessService> services;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.size() != 3)
            continue;
        const auto address = validatedAddress(words[2]);
        if (!address)
            continue;
        services.append(WirelessService{canonical(words[0]), canonical(words[1]), *address});
    }
    return services;
}

} // namespace lumatra
