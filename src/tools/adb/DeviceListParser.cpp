#include "DeviceListParser.h"

#include "discovery/AddressRule.h"
#include "discovery/ServiceNaming.h"
#include "discovery/WirelessService.h"

#include <QRegularExpression>

#include <algorithm>

namespace lumatra {

namespace {

bool isTransport(const QString& serial)
{
    // Only an mDNS instance name may hold white space: Android renames a
    // colliding instance "adb-SERIAL-xxxxxx (2)".
    if (std::any_of(serial.begin(), serial.end(), [](QChar c) { return c.isSpace(); }))
        return connectionGUID(serial).has_value();
    return !serial.isEmpty() && (validatedAddress(serial) || connectionGUID(serial));
}

} // namespace

QList<WirelessDevice> parseDeviceList(const QString& output)
{
    static const QString modelKey = QStringLiteral("model:");
    // The state word, standing on its own after the padded serial.
    static const QRegularExpression state(QStringLiteral("\\s(device)(?=\\s|$)"));
    QList<WirelessDevice> devices;
    // A CRLF line's '\r' is white space to the state word's match, the
    // trimmed serial and the simplified words alike.
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        // The serial is all before the state word, so a serial with spaces
        // stays whole; the first split that gives a transport counts.
        for (auto it = state.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString serial = line.left(match.capturedStart()).trimmed();
            if (!isTransport(serial))
                continue;
            QString name = QStringLiteral("Android");
            const QStringList words = line.mid(match.capturedEnd()).simplified().split(u' ');
            const auto model = std::find_if(words.begin(), words.end(), [](const QString& word) {
                return word.startsWith(modelKey);
            });
            if (model != words.end())
                name = model->mid(modelKey.size());
            devices.append(WirelessDevice{serial, name});
            break;
        }
    }
    return devices;
}

} // namespace lumatra
