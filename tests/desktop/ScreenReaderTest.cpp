#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/desktop/XfceAppTest.h"
#include "tools/process/ChildProcess.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

const QString client = QStringLiteral(LUMATRA_STAND_IN_SCRIPTS "/atspi-client.py");

// The built `lumatra` as a screen reader meets it: a real AT-SPI client
// (pyatspi) on the session's accessibility bus reads the first-run window.
class ScreenReader : public testing::XfceAppTest {
protected:
    void SetUp() override
    {
        XfceAppTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* needed : {"/usr/libexec/at-spi-bus-launcher", "/usr/bin/python3"}) {
            if (!QFile::exists(QLatin1String(needed)))
                GTEST_SKIP() << "needs " << needed << " (packages at-spi2-core, python3-pyatspi)";
        }
        session_.emplace(false);
        session_->bus().startService(QStringLiteral("org.a11y.Bus"),
                                     QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                                     {QStringLiteral("--launch-immediately")},
                                     session_->environment());
        Environment environment = session_->environment();
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        startApp(environment);
        ASSERT_TRUE(waitUntil(
            [&] { return !session_->windows(QStringLiteral("lumatra"), {200, 200}).isEmpty(); },
            30s));
    }

    // What the client printed, one line each.
    QStringList read(const QStringList& arguments)
    {
        QByteArray output;
        ChildProcess reader({QStringLiteral("/usr/bin/python3"), QStringList{client} + arguments,
                             session_->environment(), ChildProcess::Input::null,
                             ChildProcess::Output::merged});
        reader.setOutputHandler([&](const QByteArray& bytes) { output += bytes; });
        EXPECT_TRUE(waitUntil([&] { return reader.exit().has_value(); }, 60s));
        EXPECT_EQ(reader.exit(), (ProcessExit{ProcessExit::exited, 0})) << output.toStdString();
        return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    }

    static bool has(const QStringList& lines, const QString& start)
    {
        for (const QString& line : lines) {
            if (line.startsWith(start))
                return true;
        }
        return false;
    }

};

TEST_F(ScreenReader, HearsTheLabelsTheStatesAndTheCodeError)
{
    const QStringList tree = read({QStringLiteral("tree"), QStringLiteral("Lumatra")});
    // ROLE|NAME|STATES
    for (const char* expected :
         {"radio button|Pairing code|", "radio button|QR code|", "password text|Pairing code|",
          "push button|Pair|", "push button|Pair a New Phone|expandable,expanded",
          "push button|Enter the Pairing Address|expandable,focusable"}) {
        EXPECT_TRUE(has(tree, QString::fromUtf8(expected))) << expected << "\n"
                                                            << tree.join(u'\n').toStdString();
    }
    // No control speaks an automation identifier ("pairing-way-code"...).
    static const QRegularExpression identifier(QStringLiteral("^[^|]*\\|[a-z]+(-[a-z]+)+\\|"));
    for (const QString& line : tree)
        EXPECT_FALSE(identifier.match(line).hasMatch()) << line.toStdString();

    // Pair without a code: the error is an alert, spoken as it shows.
    const QStringList heard =
        read({QStringLiteral("press"), QStringLiteral("Lumatra"), QStringLiteral("Pair")});
    EXPECT_TRUE(has(heard, QStringLiteral("object:state-changed:showing|alert|Enter the "
                                          "six-digit code shown on your phone.")))
        << heard.join(u'\n').toStdString();
    EXPECT_TRUE(has(heard, QStringLiteral("object:property-change:accessible-description|"
                                          "password text|Pairing code")))
        << "the field carries its error";
}

} // namespace
} // namespace lumatra
