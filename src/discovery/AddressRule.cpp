#include "AddressRule.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace lumatra {

namespace {

// inet_pton reads a C string: a NUL inside the text would hide what follows.
bool isNumericHost(int family, QStringView host)
{
    if (host.isEmpty() || host.contains(QChar(0)))
        return false;
    const QByteArray bytes = host.toUtf8();
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(family, bytes.constData(), buffer) == 1;
}

} // namespace

std::optional<quint16> decimalPort(QStringView text)
{
    if (text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 65535)
            return std::nullopt;
    }
    return static_cast<quint16>(value);
}

std::optional<QString> validatedAddress(const QString& text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    const qsizetype colon = trimmed.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const auto port = decimalPort(trimmed.mid(colon + 1).trimmed());
    if (!port || *port == 0)
        return std::nullopt;
    const QStringView host = trimmed.left(colon).trimmed();
    const QString suffix = QStringLiteral(":%1").arg(*port);
    if (isNumericHost(AF_INET, host))
        return host.toString() + suffix;
    if (host.size() > 2 && host.startsWith(u'[') && host.endsWith(u']') &&
        isNumericHost(AF_INET6, host.mid(1, host.size() - 2)))
        return host.toString() + suffix;
    return std::nullopt;
}

} // namespace lumatra
