#include "PairingQRCode.h"

#include <algorithm>

namespace lumatra {

namespace {

QString randomText(QRandomGenerator& generator, QStringView alphabet, int length)
{
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(alphabet.at(generator.bounded(static_cast<int>(alphabet.size()))));
    return text;
}

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

PairingQRCode PairingQRCode::random(QRandomGenerator& generator)
{
    static constexpr QStringView lower = u"abcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr QStringView mixed =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    return {QStringLiteral("ADB_WIFI_") + randomText(generator, lower, 10),
            randomText(generator, mixed, 16)};
}

QString PairingQRCode::payload() const
{
    return QStringLiteral("WIFI:T:ADB;S:%1;P:%2;;").arg(escaped(name), escaped(password));
}

QString PairingQRCode::escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\' || c == u';' || c == u',' || c == u':' || c == u'"')
            result.append(u'\\');
        result.append(c);
    }
    return result;
}

bool PairingQRCode::isSafePassword(const QString& password)
{
    return password.size() >= 6 && password.size() <= 64 &&
           std::all_of(password.begin(), password.end(), isAsciiLetterOrDigit);
}

} // namespace lumatra
