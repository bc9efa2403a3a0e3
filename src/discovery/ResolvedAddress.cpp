#include "ResolvedAddress.h"

#include "AddressRule.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace lumatra {

std::optional<QString> numericHost(const QString& address, int interfaceIndex)
{
    if (address.contains(QChar(0)))
        return std::nullopt;
    const QByteArray text = address.toUtf8();
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) || IN6_IS_ADDR_MC_LINKLOCAL(&v6->sin6_addr))
            v6->sin6_scope_id = interfaceIndex > 0 ? static_cast<uint32_t>(interfaceIndex) : 0;
        length = sizeof *v6;
    } else {
        return std::nullopt;
    }
    // The zone comes out as the interface's name, or as its number when this
    // process sees no interface of that index; either way it is there.
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host,
                      nullptr, 0, NI_NUMERICHOST) != 0)
        return std::nullopt;
    return QString::fromUtf8(host, static_cast<qsizetype>(::strnlen(host, sizeof host)));
}

std::optional<QString> reachableAddress(const QStringList& hosts, quint16 port)
{
    if (port == 0)
        return std::nullopt;
    const QString suffix = QStringLiteral(":%1").arg(port);
    std::optional<QString> fallback;
    for (const QString& host : hosts) {
        if (auto plain = validatedAddress(host + suffix))
            return plain;
        if (!fallback)
            fallback = validatedAddress(u'[' + host + u']' + suffix);
    }
    return fallback;
}

} // namespace lumatra
