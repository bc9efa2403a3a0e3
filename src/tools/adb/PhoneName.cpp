#include "PhoneName.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace lumatra {

namespace {

bool breaksLine(char32_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

bool hidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Other_PrivateUse:
        return true;
    default:
        return false;
    }
}

constexpr int maxMarks = 4;

} // namespace

QString PhoneName::cleaned(const QString& raw)
{
    QString text;
    bool space = false;
    int marks = 0; // combining marks in a row on the last letter
    for (const char32_t c : raw.toUcs4()) {
        if (breaksLine(c) || QChar::isSpace(c)) {
            space = !text.isEmpty();
            continue;
        }
        if (hidden(c))
            continue;
        // A letter buried under hundreds of marks is one character long but
        // costs a line of pixels each: a few are plenty for any language.
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing ||
                          category == QChar::Mark_SpacingCombining ||
                          category == QChar::Mark_Enclosing;
        marks = mark ? marks + 1 : 0;
        if (marks > maxMarks)
            continue;
        if (space)
            text += u' ';
        space = false;
        text += QString::fromUcs4(&c, 1);
    }

    // Counted and cut by what a reader sees as one character, so a cut never
    // splits an accented letter or a surrogate pair.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype kept = 0; // where the first `limit - 1` characters end
    while (graphemes.toNextBoundary() >= 0) {
        ++count;
        if (count == limit - 1)
            kept = graphemes.position();
        if (count > limit)
            return text.left(kept).trimmed() + QStringLiteral("\u2026");
    }
    return text;
}

QString PhoneName::firstShown(std::initializer_list<QString> candidates)
{
    for (const QString& candidate : candidates) {
        const QString shown = cleaned(candidate);
        if (!shown.isEmpty())
            return shown;
    }
    return {};
}

} // namespace lumatra
