#include "ControlMessage.h"

namespace lumatra::testing {

namespace {

quint32 be32(const QByteArray& bytes, int at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

quint16 be16(const QByteArray& bytes, int at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// The length of the message at the start of `stream`, or 0 while not known yet.
qsizetype messageLength(const QByteArray& stream)
{
    const qsizetype have = stream.size();
    const auto after = [&](qsizetype header, qsizetype sizeAt, int sizeBytes) -> qsizetype {
        if (have < sizeAt + sizeBytes)
            return 0;
        const qsizetype size = sizeBytes == 4   ? qsizetype(be32(stream, int(sizeAt)))
                               : sizeBytes == 2 ? qsizetype(be16(stream, int(sizeAt)))
                                                : qsizetype(quint8(stream[sizeAt]));
        return header + size;
    };
    switch (quint8(stream[0])) {
    case ControlMessage::injectKeycode:
        return 14;
    case ControlMessage::injectText:
        return after(5, 1, 4);
    case ControlMessage::injectTouch:
        return 32;
    case ControlMessage::injectScroll:
        return 21;
    case ControlMessage::backOrScreenOn:
    case ControlMessage::getClipboard:
    case ControlMessage::setDisplayPower:
        return 2;
    case ControlMessage::setClipboard:
        return after(14, 10, 4);
    case ControlMessage::uhidCreate: {
        if (have < 8)
            return 0;
        const qsizetype name = quint8(stream[7]);
        return after(8 + name + 2, 8 + name, 2);
    }
    case ControlMessage::uhidInput:
        return after(5, 3, 2);
    case ControlMessage::uhidDestroy:
        return 3;
    case ControlMessage::startApp:
        return after(2, 1, 1);
    case 5:
    case 6:
    case 7:
    case 11:
    case ControlMessage::openHardKeyboardSettings:
    case 17:
        return 1;
    default:
        return have;
    }
}

} // namespace

std::optional<ControlMessage> ControlMessage::take(QByteArray& stream)
{
    if (stream.isEmpty())
        return std::nullopt;
    const qsizetype length = messageLength(stream);
    if (length == 0 || stream.size() < length)
        return std::nullopt;
    ControlMessage message{quint8(stream[0]), stream.left(length)};
    stream.remove(0, length);
    return message;
}

int ControlMessage::keyAction() const
{
    return type == injectKeycode ? quint8(bytes[1]) : -1;
}
quint32 ControlMessage::keycode() const
{
    return type == injectKeycode ? be32(bytes, 2) : 0;
}

QString ControlMessage::text() const
{
    if (type == injectText)
        return QString::fromUtf8(bytes.mid(5));
    if (type == setClipboard)
        return QString::fromUtf8(bytes.mid(14));
    return {};
}

bool ControlMessage::displayOn() const
{
    return type == setDisplayPower && bytes[1] != 0;
}
QByteArray ControlMessage::report() const
{
    return type == uhidInput ? bytes.mid(5) : QByteArray();
}

} // namespace lumatra::testing
