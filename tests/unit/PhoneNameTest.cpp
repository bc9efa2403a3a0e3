#include "tools/adb/PhoneName.h"

#include "support/base/QtPrinting.h"

#include <gtest/gtest.h>

namespace lumatra {
namespace {

// What a phone, or someone on the network posing as one, may call itself.
TEST(PhoneName, IsOneBoundedLineOfPlainText)
{
    const QString hundred = QString(PhoneName::limit, u'x');
    const QString ellipsis = QStringLiteral("\u2026");
    const struct {
        const char* what;
        QString raw;
        QString shown;
    } cases[] = {
        {"an ordinary name", QStringLiteral("Pixel 8"), QStringLiteral("Pixel 8")},
        {"Korean", QStringLiteral("갤럭시 S24"), QStringLiteral("갤럭시 S24")},
        {"line breaks and tabs", QStringLiteral("Pixel\n8\r\nPro\tMax"),
         QStringLiteral("Pixel 8 Pro Max")},
        {"Unicode line and paragraph separators", QStringLiteral("A\u2028B\u2029C\u0085D"),
         QStringLiteral("A B C D")},
        {"control characters", QStringLiteral("Pi\u0000x\u0007e\u001bl\u007f"),
         QStringLiteral("Pixel")},
        {"terminal escapes lose their escape", QStringLiteral("\u001b[31mRed"),
         QStringLiteral("[31mRed")},
        {"a bidi override that would reverse what follows", QStringLiteral("Phone\u202Egnp.exe"),
         QStringLiteral("Phonegnp.exe")},
        {"zero-width characters", QStringLiteral("Pi\u200Bx\uFEFFel"), QStringLiteral("Pixel")},
        {"spaces around and in runs", QStringLiteral("  Pixel   8  "), QStringLiteral("Pixel 8")},
        {"markup stays text", QStringLiteral("<b>Pixel</b> &amp;"),
         QStringLiteral("<b>Pixel</b> &amp;")},
        {"nothing printable", QStringLiteral("\n\t\u0001\u200B "), QString()},
        {"exactly the limit", hundred, hundred},
        {"one over the limit", hundred + u'y', QString(PhoneName::limit - 1, u'x') + ellipsis},
        {"100 KB with newlines", QStringLiteral("Pixel\n").repeated(17000),
         QStringLiteral("Pixel ").repeated(16) + QStringLiteral("Pix") + ellipsis},
        {"a cut never splits a surrogate pair",
         QString(PhoneName::limit - 2, u'x') + QStringLiteral("😀😀😀"),
         QString(PhoneName::limit - 2, u'x') + QStringLiteral("😀") + ellipsis},
        {"an accented letter counts as one",
         QString(PhoneName::limit - 1, u'x') + QStringLiteral("e\u0301"),
         QString(PhoneName::limit - 1, u'x') + QStringLiteral("e\u0301")},
        {"a letter under a heap of marks keeps a few",
         QStringLiteral("Z") + QString(300, QChar(0x0336)) + QStringLiteral("ed"),
         QStringLiteral("Z") + QString(4, QChar(0x0336)) + QStringLiteral("ed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = PhoneName::cleaned(c.raw);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(PhoneName::cleaned(shown), shown) << "cleaning twice changes nothing";
    }
}

TEST(PhoneName, FirstShownSkipsWhatCleansToNothing)
{
    EXPECT_EQ(PhoneName::firstShown({QStringLiteral("\u0007\n"), QStringLiteral("Pixel_8"),
                                     QStringLiteral("192.168.1.20:5555")}),
              "Pixel_8");
    EXPECT_EQ(PhoneName::firstShown({QString(), QStringLiteral("\u200B")}), QString());
}

} // namespace
} // namespace lumatra
