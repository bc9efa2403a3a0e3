#include "DeviceListParser.h"

#include "discovery/AddressRule.h"
#include "discovery/ServiceNaming.h"
#include "discovery/WirelessService.h"

namespace lumatra {

QList<WirelessDevice> parseDeviceList(const QString& output)
{
    static const QString modelKey = QStringLiteral("model:");
    QList<WirelessDevice> devices;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2 || words[1] != QLatin1String("device"))
            continue;
        const QString& serial = words[0];
        if (!validatedAddress(serial) && !connectionGUID(serial))
            continue;
        QString name = QStringLiteral("Android");
        for (const QString& word : words) {
            if (word.startsWith(modelKey)) {
                name = word.mid(modelKey.size());
                break;
            }
        }
        devices.append(WirelessDevice{serial, name});
    }
    return devices;
}

} // namespace lumatra
