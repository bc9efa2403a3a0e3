#include "ServiceNaming.h"

#include <QSet>

namespace lumatra {

namespace {

const QString connectSuffix = u'.' + WirelessService::connection;

} // namespace

QString canonical(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && name[begin] == u'.')
        ++begin;
    while (end > begin && name[end - 1] == u'.')
        --end;
    QString result = name.mid(begin, end - begin).toLower();
    if (result.endsWith(QLatin1String(".local")))
        result.chop(6);
    return result;
}

std::optional<QString> connectionGUID(const QString& transport)
{
    const QString name = canonical(transport);
    if (name.size() <= connectSuffix.size() || !name.endsWith(connectSuffix))
        return std::nullopt;
    return name.left(name.size() - connectSuffix.size());
}

bool matches(const QString& transport, const QString& guid)
{
    return canonical(transport) == canonical(guid) + connectSuffix;
}

QList<WirelessService> merged(const QList<WirelessService>& adb,
                              const QList<WirelessService>& bonjour)
{
    QList<WirelessService> result;
    QSet<WirelessService> seen;
    for (const auto* list : {&adb, &bonjour}) {
        for (const WirelessService& service : *list) {
            if (!seen.contains(service)) {
                seen.insert(service);
                result.append(service);
            }
        }
    }
    return result;
}

} // namespace lumatra
