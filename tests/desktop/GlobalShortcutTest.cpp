#include "desktop/GlobalShortcut.h"
#include "desktop/X11Shortcut.h"
#include "desktop/X11ShortcutKey.h"
#include "displays/SessionKind.h"
#include "support/base/EventLoopWait.h"
#include "support/desktop/XServer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;
using testing::XServer;

TEST(SessionKind, FollowsTheSessionTypeFirst)
{
    struct Case {
        const char* type;
        const char* wayland;
        const char* x11;
        SessionKind expected;
    };
    const Case cases[] = {
        {"wayland", "wayland-0", ":0", SessionKind::wayland},
        {"wayland", "", ":0", SessionKind::wayland}, // XWayland only sees its own windows
        {"x11", "", ":0", SessionKind::x11},
        {"x11", "wayland-0", ":0", SessionKind::x11},
        {"x11", "", "", SessionKind::none},
        {"", "wayland-0", ":0", SessionKind::wayland},
        {"tty", "", ":1", SessionKind::x11},
        {"", "", "", SessionKind::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "|" + c.wayland + "|" + c.x11);
        EXPECT_EQ(sessionKind(QString::fromLatin1(c.type), QString::fromLatin1(c.wayland),
                              QString::fromLatin1(c.x11)),
                  c.expected);
    }
}

TEST(X11ShortcutKey, MatchesTheCombinationWhateverTheLockKeys)
{
    struct Case {
        std::uint8_t keycode;
        std::uint16_t state;
        bool expected;
    };
    const Case cases[] = {
        {42, 0x4c, true},
        {42, 0x4e, true},   // CapsLock
        {42, 0x5c, true},   // NumLock
        {42, 0x5e, true},   // both
        {42, 0x14c, true},  // a pointer button held
        {43, 0x4c, false},  // H, pressed while the grab is active
        {42, 0x4d, false},  // with Shift
        {42, 0x44, false},  // no Alt
        {42, 0x0c, false},  // no Super
        {42, 0xcc, false},  // with Mod5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.keycode) << " " << std::hex << c.state);
        EXPECT_EQ(X11ShortcutKey::matches(c.keycode, c.state), c.expected);
    }
}

// A backend the test presses by hand.
class HandBackend : public ShortcutBackend {
public:
    bool start(const Reports& reports) override
    {
        reports_ = reports;
        return true;
    }
    void stop() override { reports_ = {}; }
    void press()
    {
        if (reports_.pressed)
            reports_.pressed();
    }

private:
    Reports reports_;
};

TEST(GlobalShortcut, RunsTheActionAfterTheHandlerAndNeverAfterStop)
{
    int runs = 0;
    auto backend = std::make_unique<HandBackend>();
    HandBackend& hand = *backend;
    GlobalShortcut shortcut([&] { ++runs; }, std::move(backend));
    ASSERT_TRUE(shortcut.start());

    hand.press();
    EXPECT_EQ(runs, 0) << "ran inside the event handler";
    ASSERT_TRUE(waitUntil([&] { return runs == 1; }, 5s));

    // Queued before stop: the application may already be shutting down.
    hand.press();
    shortcut.stop();
    shortcut.stop();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST(GlobalShortcut, WithoutABackendIsUnavailable)
{
    GlobalShortcut shortcut([] {}, nullptr);
    shortcut.stop();
    EXPECT_FALSE(shortcut.start());
}

// Another X client, holding grabs of its own.
class OtherClient {
public:
    explicit OtherClient(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    // Whether the grab of G with `state` succeeded.
    bool grab(std::uint16_t state)
    {
        const auto cookie = xcb_grab_key_checked(connection_, 0, root_, state,
                                                 X11ShortcutKey::keycode, XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

class X11GlobalShortcut : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = XServer::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        server_ = std::make_unique<XServer>();
        shortcut_ = std::make_unique<GlobalShortcut>(
            [this] { ++runs_; }, std::make_unique<X11Shortcut>(server_->display()));
    }

    void TearDown() override
    {
        shortcut_.reset();
        server_.reset();
    }

    void key(const QStringList& arguments) { server_->run(QStringLiteral("xdotool"), arguments); }

    // Presses the shortcut; true once the action has run exactly `runs` times
    // in all. The events are queued to us before xdotool ends, so once the
    // count is reached, a later surplus would already be in the same read.
    bool press(int runs)
    {
        key({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+g")});
        return waitUntil([&] { return runs_ >= runs; }, 5s) && settled(runs);
    }

    bool settled(int runs)
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return runs_ == runs;
    }

    // Every variant of the combination is free for another client.
    bool combinationIsFree()
    {
        OtherClient other(server_->display());
        bool free = true;
        for (const std::uint16_t state : X11ShortcutKey::grabbedStates())
            free = other.grab(state) && free;
        return free;
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<GlobalShortcut> shortcut_;
    int runs_ = 0;
};

TEST_F(X11GlobalShortcut, EachPressRunsTheActionOnce)
{
    ASSERT_TRUE(shortcut_->start());
    EXPECT_TRUE(press(1));
    EXPECT_TRUE(press(2));
}

TEST_F(X11GlobalShortcut, StartingTwiceRegistersOnceAndStopReleasesIt)
{
    ASSERT_TRUE(shortcut_->start());
    ASSERT_TRUE(shortcut_->start());
    EXPECT_TRUE(press(1));
    EXPECT_FALSE(combinationIsFree());
    shortcut_->stop();
    EXPECT_TRUE(combinationIsFree());
    shortcut_->stop();
}

TEST_F(X11GlobalShortcut, HoldingTheKeysIsOnePress)
{
    ASSERT_TRUE(shortcut_->start());
    // Longer than the server's auto-repeat delay (660 ms).
    key({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super+g"), QStringLiteral("sleep"),
         QStringLiteral("1.2"), QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super+g")});
    EXPECT_TRUE(waitUntil([&] { return runs_ >= 1; }, 5s) && settled(1)) << runs_;
}

TEST_F(X11GlobalShortcut, AServerThatGoesAwayTakesTheShortcutWithIt)
{
    QList<bool> answers;
    QObject::connect(shortcut_.get(), &GlobalShortcut::availabilityChanged,
                     [&](bool available) { answers << available; });
    ASSERT_TRUE(shortcut_->start());
    const QByteArray display = server_->display().toLocal8Bit();
    server_.reset();
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }, 5s));
    EXPECT_EQ(answers, QList<bool>{false});
    // Released, not left watching a dead connection: a new start tries afresh
    // and finds no server, unless a test running beside this one has started
    // its own on the display number just freed.
    xcb_connection_t* probe = xcb_connect(display.constData(), nullptr);
    const bool taken = !xcb_connection_has_error(probe);
    xcb_disconnect(probe);
    if (!taken) {
        EXPECT_FALSE(shortcut_->start());
    }
}

TEST_F(X11GlobalShortcut, StillFiresWithNumLockOn)
{
    ASSERT_TRUE(shortcut_->start());
    key({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    EXPECT_TRUE(press(1));
}

TEST_F(X11GlobalShortcut, ACombinationHeldElsewhereLeavesNothingRegistered)
{
    OtherClient holder(server_->display());
    // Only the NumLock variant: ours gets the others first and must give them back.
    ASSERT_TRUE(holder.grab(X11ShortcutKey::modifiers | 0x10));
    EXPECT_FALSE(shortcut_->start());
    OtherClient third(server_->display());
    for (const std::uint16_t state : {0x4c, 0x4e, 0x5e})
        EXPECT_TRUE(third.grab(state)) << std::hex << state;
    key({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+g")});
    EXPECT_TRUE(settled(0));
}

TEST_F(X11GlobalShortcut, KeysThatAreNotOursRunNothing)
{
    ASSERT_TRUE(shortcut_->start());
    // While the grab is active every key comes to us; H is not the shortcut,
    // nor is the combination with Shift (not grabbed, so not ours at all).
    key({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+super+g"), QStringLiteral("key"),
         QStringLiteral("h"), QStringLiteral("keyup"), QStringLiteral("ctrl+alt+super+g"),
         QStringLiteral("key"), QStringLiteral("shift+ctrl+alt+super+g")});
    EXPECT_TRUE(waitUntil([&] { return runs_ >= 1; }, 5s) && settled(1));
    EXPECT_TRUE(press(2));
}

} // namespace
} // namespace lumatra
