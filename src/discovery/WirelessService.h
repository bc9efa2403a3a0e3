#pragma once

#include <QString>

namespace lumatra {

// A DNS-SD service announced by a phone: its instance name, its type
// ("_adb-tls-pairing._tcp" or "_adb-tls-connect._tcp") and its address.
struct WirelessService {
    static inline const QString pairing = QStringLiteral("_adb-tls-pairing._tcp");
    static inline const QString connection = QStringLiteral("_adb-tls-connect._tcp");

    QString name;
    QString type;
    QString address;

    friend bool operator==(const WirelessService&, const WirelessService&) = default;
};

} // namespace lumatra
