#include "ToolVersion.h"

#include <QList>

namespace lumatra {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Up to six ASCII digits at `at`, where a longer run is no number at all;
// moves `at` past them.
std::optional<int> number(QStringView text, qsizetype& at)
{
    qsizetype end = at;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    if (end == at || end - at > 6)
        return std::nullopt;
    const int value = text.sliced(at, end - at).toInt();
    at = end;
    return value;
}

// "MAJOR[.MINOR[.PATCH]]" at the start of `text`, of which the first
// `required` parts must be there. A later part that is no number ends the
// version before its dot ("35.0.1234567" is 35.0).
std::optional<ToolVersion> dotted(QStringView text, int required)
{
    int parts[3] = {0, 0, 0};
    qsizetype at = 0;
    for (int i = 0; i < 3; ++i) {
        qsizetype next = at;
        if (i > 0 && (next >= text.size() || text[next++] != u'.')) {
            if (i < required)
                return std::nullopt;
            break;
        }
        const auto part = number(text, next);
        if (!part) {
            if (i < required)
                return std::nullopt;
            break;
        }
        parts[i] = *part;
        at = next;
    }
    return ToolVersion{parts[0], parts[1], parts[2]};
}

QStringView leftTrimmed(QStringView text)
{
    qsizetype at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return text.sliced(at);
}

// What follows `word` and at least one blank, blanks skipped; none when the
// line does not start so.
std::optional<QStringView> afterWord(QStringView line, QStringView word)
{
    line = leftTrimmed(line);
    if (!line.startsWith(word) || line.size() == word.size() || !isBlank(line[word.size()]))
        return std::nullopt;
    return leftTrimmed(line.sliced(word.size()));
}

// "Version [EPOCH:]MAJOR[.MINOR[.PATCH]]".
std::optional<ToolVersion> releaseLine(QStringView line)
{
    const auto rest = afterWord(line, u"Version");
    if (!rest)
        return std::nullopt;
    qsizetype epoch = 0;
    while (epoch < rest->size() && isDigit((*rest)[epoch]))
        ++epoch;
    if (epoch > 0 && epoch < rest->size() && (*rest)[epoch] == u':') {
        if (const auto version = dotted(rest->sliced(epoch + 1), 1))
            return version;
    }
    return dotted(*rest, 1);
}

} // namespace

QString ToolVersion::text() const
{
    if (patch == 0)
        return QStringLiteral("%1.%2").arg(major).arg(minor);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

std::optional<ToolVersion> adbVersion(const QString& output)
{
    const auto lines = QStringView(output).split(u'\n');
    for (QStringView line : lines) {
        if (const auto release = releaseLine(line))
            return release;
    }
    static constexpr QStringView bridge = u"Android Debug Bridge version ";
    for (QStringView line : lines) {
        line = leftTrimmed(line);
        if (!line.startsWith(bridge))
            continue;
        // Up to 1.0.40 the protocol number stands in for the release.
        const auto protocol = dotted(line.sliced(bridge.size()), 3);
        if (!protocol)
            continue;
        if (*protocol < ToolVersion{1, 0, 41})
            return protocol;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ToolVersion> scrcpyVersion(const QString& output)
{
    const qsizetype end = output.indexOf(u'\n');
    auto rest = afterWord(QStringView(output).first(end < 0 ? output.size() : end), u"scrcpy");
    if (!rest)
        return std::nullopt;
    if (rest->startsWith(u'v'))
        rest = rest->sliced(1);
    return dotted(*rest, 1);
}

} // namespace lumatra
