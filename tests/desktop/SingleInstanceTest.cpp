#include "desktop/SingleInstance.h"
#include "support/base/EventLoopWait.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/CommandExecution.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

class SingleInstanceTest : public ::testing::Test {
protected:
    QString folder() const { return runtime_.filePath(QStringLiteral("lumatra")); }

    // The app as a user's launcher starts it, in this test's runtime folder.
    Environment environment() const
    {
        return {{"PATH", "/usr/bin:/bin"},
                {"HOME", runtime_.path()},
                {"XDG_CONFIG_HOME", runtime_.filePath(QStringLiteral("config"))},
                {"XDG_RUNTIME_DIR", runtime_.path()},
                {"QT_QPA_PLATFORM", "offscreen"}};
    }

    std::optional<CommandResult> launch(const QStringList& arguments)
    {
        auto outcome =
            testing::runToEnd(CommandExecution::run(QStringLiteral(LUMATRA_EXECUTABLE), arguments,
                                                    environment(), std::nullopt, 15s),
                              20s);
        if (!outcome || !outcome->succeeded())
            return std::nullopt;
        return outcome->get();
    }

    // This process as the running instance, recording what it is handed.
    std::unique_ptr<SingleInstance> serve()
    {
        auto instance = std::make_unique<SingleInstance>(folder());
        if (instance->claim() != SingleInstance::Role::first || !instance->listen())
            return nullptr;
        QObject::connect(instance.get(), &SingleInstance::received,
                         [this](const QStringList& arguments) { received_ << arguments; });
        return instance;
    }

    QTemporaryDir runtime_;
    QList<QStringList> received_;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsFlagsOverAndEnds)
{
    const auto running = serve();
    ASSERT_TRUE(running);
    const QList<QStringList> launches{
        {"--open-mirror"}, {}, {"--external-display", "--show-connection"}};
    for (const QStringList& arguments : launches) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const auto result = launch(arguments);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 0) << result->output.toStdString();
    }
    EXPECT_EQ(received_, launches);
}

TEST_F(SingleInstanceTest, AKilledInstanceDoesNotStopTheNextOne)
{
    ChildProcess killed({QStringLiteral(LUMATRA_EXECUTABLE),
                         {},
                         environment(),
                         ChildProcess::Input::null,
                         ChildProcess::Output::merged});
    SingleInstance probe(folder());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(probe.socketPath()); }, 10s));
    ::kill(killed.pid(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return killed.exit().has_value(); }, 10s));
    ASSERT_TRUE(QFile::exists(probe.socketPath())) << "nothing stale to step over";

    const auto running = serve();
    ASSERT_TRUE(running);
    const auto result = launch({"--show-connection"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0) << result->output.toStdString();
    EXPECT_EQ(received_, (QList<QStringList>{{"--show-connection"}}));
}

TEST_F(SingleInstanceTest, TheLockDecidesAndOnlyAPrivateFolderIsTrusted)
{
    SingleInstance first(folder());
    SingleInstance second(folder());
    EXPECT_EQ(first.claim(), SingleInstance::Role::first);
    EXPECT_EQ(second.claim(), SingleInstance::Role::second);
    EXPECT_EQ(first.claim(), SingleInstance::Role::first);

    const QString shared = runtime_.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(SingleInstance(shared).claim(), SingleInstance::Role::alone);
    const QString link = runtime_.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder(), link));
    EXPECT_EQ(SingleInstance(link).claim(), SingleInstance::Role::alone);
}

// A later launch as its socket shows it: the bytes it sends, in pieces, and
// what it gets back before the instance closes the connection.
class RawLaunch {
public:
    explicit RawLaunch(const QString& socketPath)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, path.constData(), path.size());
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawLaunch() { ::close(fd_); }

    bool connected() const { return connected_; }
    void send(const QByteArray& bytes) const
    {
        EXPECT_EQ(::send(fd_, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }
    // Says it will send nothing more; it still reads.
    void hangUp() const { ::shutdown(fd_, SHUT_WR); }
    // Everything the instance answered, once it has closed the connection
    // (the events of this process, the instance's own, run meanwhile); none
    // while it is still open after `limit`.
    std::optional<QByteArray> answerOnceClosed(std::chrono::milliseconds limit)
    {
        bool closed = false;
        waitUntil(
            [&] {
                char buffer[64];
                const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                if (n > 0)
                    answer_.append(buffer, n);
                closed = n == 0 || (n < 0 && errno != EAGAIN);
                return closed;
            },
            limit);
        return closed ? std::optional(answer_) : std::nullopt;
    }

private:
    int fd_;
    bool connected_ = false;
    QByteArray answer_;
};

TEST_F(SingleInstanceTest, TheInstanceTakesOnlyAWholeLaunchMessageInTime)
{
    const auto instance = serve();
    ASSERT_TRUE(instance);
    struct stat socket {};
    ASSERT_EQ(::stat(QFile::encodeName(instance->socketPath()).constData(), &socket), 0);
    EXPECT_EQ(socket.st_mode & 0777, 0600u) << "the owner's alone";

    struct Case {
        const char* what;
        QList<QByteArray> pieces;
        QByteArray answer; // what the launch reads before the close
        QList<QStringList> received;
        std::chrono::milliseconds closedWithin;
        bool hangsUp = false;
    };
    // What cannot become a launch message is dropped at once; what may
    // still become one, after 5 s.
    const Case cases[] = {
        {"a message in pieces",
         {"lumatra-", "launch\n--open-mirror\n", "\n"},
         "ok\n",
         {{"--open-mirror"}},
         2s},
        {"no flags", {"lumatra-launch\n\n"}, "ok\n", {{}}, 2s},
        {"a message, then the launch hangs up",
         {"lumatra-launch\n--show-connection\n\n"},
         "ok\n",
         {{"--show-connection"}},
         2s,
         true},
        {"half a message, then the launch hangs up", {"lumatra-launch\n"}, "", {}, 2s, true},
        {"another greeting", {"GET / HTTP/1.1\r\n"}, "", {}, 2s},
        {"more than 4 KiB", {"lumatra-launch\n" + QByteArray(5000, 'a')}, "", {}, 2s},
        {"silence", {}, "", {}, 10s},
        {"an unfinished message", {"lumatra-launch\n--open-mirror\n"}, "", {}, 10s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        received_.clear();
        RawLaunch launch(instance->socketPath());
        ASSERT_TRUE(launch.connected());
        for (const QByteArray& piece : c.pieces) {
            launch.send(piece);
            // One that hangs up does so before the instance has read a byte.
            if (!c.hangsUp)
                QCoreApplication::processEvents();
        }
        if (c.hangsUp)
            launch.hangUp();
        EXPECT_EQ(launch.answerOnceClosed(c.closedWithin), std::optional(c.answer));
        EXPECT_EQ(received_, c.received);
    }
}

} // namespace
} // namespace lumatra
