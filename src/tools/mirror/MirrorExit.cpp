#include "MirrorExit.h"

namespace lumatra {

namespace {

const char* diagnose(std::optional<qint32> status, const QString& text)
{
    const auto has = [&text](const char* word) { return text.contains(QLatin1String(word)); };
    if (status == 2 || has("device disconnected"))
        return MirrorExit::disconnected;
    if (has("version") && (has("mismatch") || has("does not match")))
        return MirrorExit::version;
    if (has("decoder") || has("encoder") || has("codec"))
        return MirrorExit::codec;
    // "port" alone is not enough: "support" and "report" contain it.
    if (has("port") && (has("bind") || has("in use")))
        return MirrorExit::port;
    if (has("adb") || has("server connection"))
        return MirrorExit::adb;
    return MirrorExit::unknown;
}

} // namespace

// The tail may start inside a multi-byte character; fromUtf8 replaces what
// cannot be decoded with U+FFFD and keeps the rest.
MirrorExit::MirrorExit(qint32 code, std::optional<qint32> status, std::optional<int> signal,
                       const QByteArray& outputTail)
    : code(code)
    , reason(QString::fromLatin1(diagnose(status, QString::fromUtf8(outputTail).toLower())))
    , signal(signal)
{
}

MirrorExit::MirrorExit(qint32 code, const QByteArray& outputTail)
    : MirrorExit(code, code, std::nullopt, outputTail)
{
}

MirrorExit MirrorExit::bySignal(int signal, const QByteArray& outputTail)
{
    return MirrorExit(128 + signal, std::nullopt, signal, outputTail);
}

} // namespace lumatra
