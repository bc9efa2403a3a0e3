#include "KeyboardSettingsOutput.h"

namespace lumatra {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

bool keyboardSettingsOpened(const CommandResult& result)
{
    if (result.status != 0)
        return false;
    const QString& output = result.output;
    qsizetype begin = 0;
    while (begin <= output.size()) {
        qsizetype end = begin;
        while (end < output.size() && !isLineBreak(output[end]))
            ++end;
        if (QStringView(output).mid(begin, end - begin) == QLatin1String("Status: ok"))
            return true;
        begin = end + 1;
    }
    return false;
}

} // namespace lumatra
