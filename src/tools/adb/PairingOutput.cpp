#include "PairingOutput.h"

#include "discovery/AddressRule.h"

#include <QStringList>


namespace lumatra {

namespace {

std::optional<QString> reportedGUID(const QString& output)
{
    static const QString opening = QStringLiteral("[guid=");
    const qsizetype start = output.indexOf(opening);
    if (start < 0)
        return std::nullopt;
    const qsizetype begin = start + opening.size();
    const qsizetype end = output.indexOf(u']', begin);
    if (end < 0)
        return std::nullopt;
    return output.mid(begin, end - begin);
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

} // namespace

PairingVerdict pairingVerdict(const CommandResult& result, bool serverRunning)
{
    if (result.status == 0 && result.output.contains(QLatin1String("Successfully paired")))
        return {std::nullopt, reportedGUID(result.output)};
    if (!serverRunning)
        return {MirrorError::adbUnavailable, std::nullopt};
    const QString text = result.output.toLower();
    if (containsAny(text, {"unable to start pairing client"}))
        return {MirrorError::pairingUnreachable, std::nullopt};
    if (containsAny(text, {"wrong password"}))
        return {MirrorError::pairingFailed, std::nullopt};
    if (containsAny(text, {"protocol fault"})) {
        if (containsAny(text, {"connection reset"}))
            return {MirrorError::pairingInterrupted, std::nullopt};
        if (containsAny(text, {"protocol fault (couldn't read status message)"}))
            return {MirrorError::pairingFailed, std::nullopt, true};
        return {MirrorError::pairingIncompleteReply, std::nullopt};
    }
    return {MirrorError::pairingFailed, std::nullopt};
}

quint16 pairingPort(const QString& address)
{
    const QStringList pieces = address.split(u':', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return 0;
    return decimalPort(pieces.last()).value_or(0);
}

} // namespace lumatra
