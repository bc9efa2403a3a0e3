#include "support/base/QtPrinting.h"
#include "tools/adb/PairingQRCode.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace lumatra {
namespace {

TEST(PairingQRCode, PayloadEscapesWhatTheWifiFormatReserves)
{
    const struct {
        const char* label;
        QString name;
        QString password;
        QString payload;
    } cases[] = {
        {"plain", "ADB_WIFI_a1b2c3d4e5", "Xy12ab34Cd56ef78",
         "WIFI:T:ADB;S:ADB_WIFI_a1b2c3d4e5;P:Xy12ab34Cd56ef78;;"},
        {"separators", "a;b,c:d", "p;w", R"(WIFI:T:ADB;S:a\;b\,c\:d;P:p\;w;;)"},
        {"backslash first, so it is not doubled again", R"(a\;)", R"(\)",
         R"(WIFI:T:ADB;S:a\\\;;P:\\;;)"},
        {"quotes", R"("x")", "y", R"(WIFI:T:ADB;S:\"x\";P:y;;)"},
        {"other text passes", "Ä b-é", "%1", "WIFI:T:ADB;S:Ä b-é;P:%1;;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ((PairingQRCode{c.name, c.password}.payload()), c.payload);
    }
}

TEST(PairingQRCode, RandomCodesAreFreshAndNeedNoEscaping)
{
    const QRegularExpression name(QStringLiteral("^ADB_WIFI_[a-z0-9]{10}$"));
    const QRegularExpression password(QStringLiteral("^[A-Za-z0-9]{16}$"));
    QSet<QString> names;
    QSet<QString> passwords;
    for (int i = 0; i < 50; ++i) {
        const PairingQRCode code = PairingQRCode::random();
        EXPECT_TRUE(name.match(code.name).hasMatch()) << code.name.toStdString();
        EXPECT_TRUE(password.match(code.password).hasMatch());
        EXPECT_TRUE(PairingQRCode::isSafePassword(code.password));
        EXPECT_EQ(PairingQRCode::escaped(code.name), code.name);
        EXPECT_EQ(PairingQRCode::escaped(code.password), code.password);
        names << code.name;
        passwords << code.password;
    }
    EXPECT_EQ(names.size(), 50);
    EXPECT_EQ(passwords.size(), 50);
}

TEST(PairingQRCode, OnlyPlainPasswordsReachAdb)
{
    const struct {
        QString password;
        bool safe;
    } cases[] = {
        {"123456", true},
        {"Xy12ab34Cd56ef78", true},
        {QString(64, u'a'), true},
        {"12345", false},
        {QString(65, u'a'), false},
        {"abc\ndef", false},
        {"abc def", false},
        {"-abcdef", false},
        {"１２３４５６", false}, // full-width digits
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(PairingQRCode::isSafePassword(c.password), c.safe);
    }
}

} // namespace
} // namespace lumatra
