#include "ViewHarness.h"
#include "support/base/QtPrinting.h"
#include "ui/PairingSection.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace lumatra {
namespace {

class PairingSectionTest : public testing::ViewHarness<PairingSection> {
protected:
    std::unique_ptr<PairingSection> makeView() override
    {
        auto section = std::make_unique<PairingSection>(model());
        section->setWindowTitle(QStringLiteral("pairing"));
        return section;
    }

    // Shown in an active window, so focus moves as a user would see it.
    PairingSection& activeView()
    {
        model().setShowPairing(true);
        model().setShowPairingAddress(true);
        EXPECT_TRUE(activated());
        return view();
    }

    QLineEdit& codeField() { return find<QLineEdit>("pairing-code"); }
    bool pairingStarted() { return model().status().key() == "status.pairing"; }
};


TEST_F(PairingSectionTest, ControlsCarryTheirIdentifiers)
{
    // Identifiers are object names only: a screen reader speaks the labels.
    for (const char* id :
         {"pairing-code", "pairing-code-error", "pairing-submit", "pairing-address"}) {
        SCOPED_TRACE(id);
        EXPECT_NE(find(id).accessibleName(), id);
    }
    EXPECT_EQ(codeField().echoMode(), QLineEdit::Password);
    EXPECT_TRUE(codeField().placeholderText().isEmpty());
    EXPECT_EQ(codeField().accessibleName(), text("pair.code"));
    EXPECT_EQ(find<QLabel>("pairing-code-error").text(), text("error.code"));
    EXPECT_TRUE(find("pairing-submit").isEnabled()) << "an empty code is checked on submit";
    EXPECT_EQ(find<QLineEdit>("pairing-address").placeholderText(), text("pair.address"));
}

TEST_F(PairingSectionTest, SubmitPairsOnlyWithAValidCode)
{
    enum class Way { button, returnInCode, returnInAddress };
    struct Case {
        const char* label;
        const char* code;
        Way way;
        bool pairs;
    };
    const Case cases[] = {
        {"an empty code by the button", "", Way::button, false},
        {"five digits by Return in the code field", "12345", Way::returnInCode, false},
        {"a letter among the digits by Return in the address field", "12a456", Way::returnInAddress,
         false},
        {"digits with a space by the button", "123 456", Way::button, true},
        {"six digits by Return in the address field", "123456", Way::returnInAddress, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        restart();
        activeView();
        QTest::keyClicks(&codeField(), QString::fromLatin1(c.code));
        EXPECT_EQ(model().code(), QString::fromLatin1(c.code));
        auto& address = find<QLineEdit>("pairing-address");
        switch (c.way) {
        case Way::button: find<QPushButton>("pairing-submit").click(); break;
        case Way::returnInCode: QTest::keyClick(&codeField(), Qt::Key_Return); break;
        case Way::returnInAddress:
            address.setFocus();
            QTest::keyClicks(&address, "10.0.0.7:37000");
            QTest::keyClick(&address, Qt::Key_Return);
            break;
        }
        EXPECT_EQ(pairingStarted(), c.pairs);
        EXPECT_EQ(model().showPairingCodeError(), !c.pairs);
        EXPECT_EQ(shown("pairing-code-error"), !c.pairs);
        if (!c.pairs) {
            EXPECT_TRUE(codeField().hasFocus()) << "the code field takes the focus";
        }
    }
}

TEST_F(PairingSectionTest, TheCodeErrorFollowsEveryChange)
{
    activeView();
    EXPECT_FALSE(shown("pairing-code-error"));
    QTest::keyClick(&codeField(), Qt::Key_Return);
    ASSERT_TRUE(shown("pairing-code-error"));

    QTest::keyClicks(&codeField(), "123456");
    EXPECT_FALSE(shown("pairing-code-error")) << "a valid code hides it before the next submit";
    QTest::keyClick(&codeField(), Qt::Key_Backspace);
    EXPECT_TRUE(shown("pairing-code-error")) << "and it comes back while the code is invalid";
    model().setCode(QStringLiteral("654321"));
    EXPECT_EQ(codeField().text(), "654321");
    EXPECT_FALSE(shown("pairing-code-error"));
    EXPECT_FALSE(pairingStarted());
}

TEST_F(PairingSectionTest, TheSectionsFollowTheController)
{
    model().setShowPairing(false);
    view();
    EXPECT_FALSE(find("pairing-code").isVisibleTo(&view()));
    model().setShowPairing(true);
    EXPECT_TRUE(shown("pairing-code"));
    EXPECT_FALSE(shown("pairing-address"));
    model().setShowPairingAddress(true);
    EXPECT_TRUE(shown("pairing-address"));
    model().setPairingAddress(QStringLiteral("10.0.0.7:37000"));
    EXPECT_EQ(find<QLineEdit>("pairing-address").text(), "10.0.0.7:37000");
    model().setShowPairingAddress(false);
    EXPECT_FALSE(shown("pairing-address"));
    EXPECT_TRUE(find<QLineEdit>("pairing-address").text().isEmpty());
}

} // namespace
} // namespace lumatra
