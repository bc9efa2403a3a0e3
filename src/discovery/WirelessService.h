#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>

namespace lumatra {

// A DNS-SD service announced by a phone, as both adb's list and the Bonjour
// browser report it: canonical instance name, canonical type and the address
// as `validatedAddress` normalised it. Equal, and hashed, by all three.
struct WirelessService {
    static inline const QString pairing = QStringLiteral("_adb-tls-pairing._tcp");
    static inline const QString connection = QStringLiteral("_adb-tls-connect._tcp");

    QString name;
    QString type;
    QString address;

    // Whether this is the connect service of the device adb calls `transport`.
    bool matchesTransport(const QString& transport) const;
    // Whether this service belongs to the phone that pairing reported as `guid`.
    bool matchesGUID(const QString& guid) const;

    friend bool operator==(const WirelessService&, const WirelessService&) = default;
};

inline size_t qHash(const WirelessService& service, size_t seed = 0) noexcept
{
    return qHashMulti(seed, service.name, service.type, service.address);
}

} // namespace lumatra

template <>
struct std::hash<lumatra::WirelessService> {
    size_t operator()(const lumatra::WirelessService& service) const noexcept
    {
        return lumatra::qHash(service);
    }
};
