#include "MirrorExit.h"

namespace lumatra {

namespace {

const char* diagnose(qint32 code, const QString& text)
{
    const auto has = [&text](const char* word) { return text.contains(QLatin1String(word)); };
    if (code == 2 || has("device disconnected"))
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

MirrorExit::MirrorExit(qint32 code, const QByteArray& errorTail)
    : code(code)
    // The tail may start inside a multi-byte character; fromUtf8 replaces
    // what cannot be decoded with U+FFFD and keeps the rest.
    , reason(QString::fromLatin1(diagnose(code, QString::fromUtf8(errorTail).toLower())))
{
}

} // namespace lumatra
