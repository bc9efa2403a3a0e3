#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/desktop/XfceAppTest.h"
#include "tools/process/ChildProcess.h"

#include <QFile>
#include <QPoint>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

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
        // No tray (the window opens at start), and room for the window unscrolled.
        session_.emplace(false, QSize(1280, 1400));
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

    // Pair without a code: the error is a notification, spoken as it shows.
    const QStringList heard =
        read({QStringLiteral("press"), QStringLiteral("Lumatra"), QStringLiteral("Pair")});
    EXPECT_TRUE(has(heard, QStringLiteral("object:state-changed:showing|notification|Enter the "
                                          "six-digit code shown on your phone.")))
        << heard.join(u'\n').toStdString();
    EXPECT_TRUE(has(heard, QStringLiteral("object:property-change:accessible-description|"
                                          "password text|Pairing code")))
        << "the field carries its error";
}

// An address typed on the keyboard, and Connect: each new status is spoken
// as it comes (here there is no phone at that address).
TEST_F(ScreenReader, ANewStatusIsSpokenAsItComes)
{
    const QStringList heard = read({QStringLiteral("press"), QStringLiteral("Lumatra"),
                                    QStringLiteral("Connect by Address"),
                                    QStringLiteral("IP address:port=127.0.0.1:9"),
                                    QStringLiteral("Connect")});
    const std::string all = heard.join(u'\n').toStdString();
    const auto spoken = std::find_if(heard.begin(), heard.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("object:state-changed:showing|notification|"));
    });
    ASSERT_NE(spoken, heard.end()) << "no status spoken:\n" << all;
    // What it said is what the status line shows, then or now.
    const QString said = spoken->section(u'|', 2);
    EXPECT_FALSE(said.isEmpty()) << all;
    EXPECT_TRUE(has(heard, QStringLiteral("object:property-change:accessible-name|notification|") + said) ||
                has(heard, QStringLiteral("notification|") + said + u'|'))
        << all;
}

// Tab on the keyboard, with the focus followed as a screen reader follows
// it: every stop says what it is, and the stops go down the window (left to
// right along a row), the controls in the order a user sees them.
TEST_F(ScreenReader, TabGoesDownTheWindowAndEveryStopSpeaks)
{
    // Tall enough that nothing scrolls, so positions are the layout's.
    session_->x.run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--class"), QStringLiteral("lumatra"),
                     QStringLiteral("windowsize"), QStringLiteral("480"), QStringLiteral("1250")});
    ASSERT_TRUE(waitUntil(
        [&] { return !session_->windows(QStringLiteral("lumatra"), {200, 1200}).isEmpty(); }, 20s));

    // ROLE|NAME|X,Y, from wherever the focus was, once round.
    struct Stop {
        QString control;
        QPoint at;
    };
    QList<Stop> stops;
    for (const QString& line : read({QStringLiteral("tab"), QStringLiteral("Lumatra")})) {
        const qsizetype split = line.lastIndexOf(u'|');
        const QStringList at = line.mid(split + 1).split(u',');
        ASSERT_EQ(at.size(), 2) << line.toStdString();
        stops.append({line.left(split), QPoint(at[0].toInt(), at[1].toInt())});
    }
    ASSERT_GE(stops.size(), 8);
    // From the top of the window.
    const auto top = std::min_element(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        return std::pair(a.at.y(), a.at.x()) < std::pair(b.at.y(), b.at.x());
    });
    std::rotate(stops.begin(), top, stops.end());
    QStringList heard;
    for (const Stop& stop : stops)
        heard << QStringLiteral("%1 at %2,%3").arg(stop.control).arg(stop.at.x()).arg(stop.at.y());
    const std::string all = heard.join(u'\n').toStdString();

    for (qsizetype i = 0; i < stops.size(); ++i) {
        EXPECT_FALSE(stops[i].control.endsWith(u'|')) << "a stop with no name: " << all;
        if (i == 0)
            continue;
        const QPoint before = stops[i - 1].at;
        const QPoint now = stops[i].at;
        EXPECT_TRUE(now.y() > before.y() || (now.y() == before.y() && now.x() > before.x()))
            << stops[i].control.toStdString() << " is before what came earlier:\n" << all;
    }
    // Where this build lacks the tools, their note comes before Get scrcpy,
    // reachable to be read and copied.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (stops[i].control == QLatin1String("push button|Get scrcpy")) {
            EXPECT_TRUE(stops[i - 1].control.startsWith(QLatin1String("label|")) &&
                        stops[i - 1].control.contains(QStringLiteral("“Get scrcpy”")))
                << "the note is not a stop:\n" << all;
        }
    }
    // The first run's controls, in the order a user sees them (the status
    // and the tools note between them where the tools are missing).
    const QStringList expected{
        QStringLiteral("push button|Quit Lumatra"), QStringLiteral("push button|Pair a New Phone"),
        QStringLiteral("radio button|Pairing code"), QStringLiteral("password text|Pairing code"),
        QStringLiteral("push button|Enter the Pairing Address"), QStringLiteral("push button|Pair"),
        QStringLiteral("push button|Connect by Address"),
        QStringLiteral("check box|Play the phone's audio on this computer"),
        QStringLiteral("check box|Show desktop notifications"), QStringLiteral("push button|Privacy")};
    qsizetype next = 0;
    for (const Stop& stop : stops) {
        if (next < expected.size() && stop.control == expected[next])
            ++next;
    }
    EXPECT_EQ(next, expected.size()) << "missing or out of order: " << expected.value(next).toStdString()
                                     << "\n" << all;
}

} // namespace
} // namespace lumatra
