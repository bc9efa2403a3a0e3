#include "desktop/SingleInstance.h"
#include "support/base/EventLoopWait.h"
#include "support/base/LogCapture.h"
#include "support/base/ScopedEnvironment.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/CommandExecution.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>

#include <sys/resource.h>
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

// Where the lock and the socket go: never a folder another user can make.
TEST_F(SingleInstanceTest, TheFolderIsTheRuntimeOneOrAPrivateOneInTheCache)
{
    const QString cache = QStringLiteral("/home/me/.cache");
    const QString inCache = QStringLiteral("/home/me/.cache/lumatra/instance");
    const QString tooLong = QStringLiteral("/run/user/1000/") + QString(100, u'r');
    const struct {
        const char* what;
        std::optional<QString> runtime; // none: unset or not usable
        QString cache;
        QString folder;
    } cases[] = {
        {"the runtime folder", QStringLiteral("/run/user/1000"), cache,
         QStringLiteral("/run/user/1000/lumatra")},
        {"no usable runtime folder", std::nullopt, cache, inCache},
        {"a runtime folder too long for a socket", tooLong, cache, inCache},
        {"both too long", tooLong, QStringLiteral("/home/") + QString(100, u'c'), QString()},
        {"a cache that is no absolute path", std::nullopt, QStringLiteral(".cache"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SingleInstance::chooseFolder(c.runtime, c.cache).toStdString(),
                  c.folder.toStdString());
    }
    EXPECT_EQ(SingleInstance(QString()).claim(), SingleInstance::Role::alone);
    EXPECT_EQ(SingleInstance(tooLong).claim(), SingleInstance::Role::alone);
}

// Without $XDG_RUNTIME_DIR, or with one that is not the user's private
// folder, or one too deep for a socket path, every later launch still
// reaches the running one, through a private folder in the user's cache.
TEST_F(SingleInstanceTest, WithoutAUsableRuntimeFolderTheCacheServes)
{
    const QString cache = runtime_.filePath(QStringLiteral("cache"));
    const QString open = runtime_.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    ::chmod(QFile::encodeName(open).constData(), 0755);
    QString deep = runtime_.filePath(QStringLiteral("deep"));
    while (deep.size() < 110)
        deep += QStringLiteral("/deeper");
    ASSERT_TRUE(QDir().mkpath(deep));
    ::chmod(QFile::encodeName(deep).constData(), 0700);

    for (const std::optional<QString>& runtime : {std::optional<QString>(), std::optional(open),
                                                   std::optional(deep)}) {
        SCOPED_TRACE(runtime.value_or(QStringLiteral("unset")).toStdString());
        received_.clear();
        testing::ScopedEnvironment here(
            {{"XDG_RUNTIME_DIR", runtime.value_or(QString())}, {"XDG_CACHE_HOME", cache}});
        const QString folder = SingleInstance::defaultFolder();
        EXPECT_EQ(folder, cache + QStringLiteral("/lumatra/instance"));
        SingleInstance running(folder);
        ASSERT_EQ(running.claim(), SingleInstance::Role::first);
        ASSERT_TRUE(running.listen());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        QObject::connect(&running, &SingleInstance::received,
                         [this](const QStringList& arguments) { received_ << arguments; });

        Environment environment = this->environment();
        environment.remove("XDG_RUNTIME_DIR");
        if (runtime)
            environment.insert("XDG_RUNTIME_DIR", *runtime);
        environment.insert("XDG_CACHE_HOME", cache);
        for (int i = 0; i < 2; ++i) {
            auto outcome = testing::runToEnd(
                CommandExecution::run(QStringLiteral(LUMATRA_EXECUTABLE), {"--open-mirror"},
                                      environment, std::nullopt, 15s),
                20s);
            ASSERT_TRUE(outcome && outcome->succeeded());
            EXPECT_EQ(outcome->get().status, 0) << outcome->get().output.toStdString();
        }
        EXPECT_EQ(received_, (QList<QStringList>{{"--open-mirror"}, {"--open-mirror"}}));
    }
}

// A launch that arrives while this process has no descriptor left waits,
// and the listener rests instead of spinning on it; once descriptors are
// back, the launch is served.
TEST_F(SingleInstanceTest, OutOfDescriptorsTheListenerRestsAndServesLater)
{
    const auto instance = serve();
    ASSERT_TRUE(instance);
    testing::LogCapture log;
    RawLaunch launch(instance->socketPath());
    ASSERT_TRUE(launch.connected());

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> held;
    {
        rlimit lowered = saved;
        // A little above what is open now, so filling it up is quick.
        int highest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(highest);
        lowered.rlim_cur = std::min<rlim_t>(saved.rlim_cur, rlim_t(highest) + 32);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held.push_back(fd);
        ASSERT_EQ(errno, EMFILE);
    }
    launch.send("lumatra-launch\n--show-connection\n\n");

    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    QElapsedTimer wall;
    wall.start();
    // A measured second of the event loop with the launch queued.
    testing::waitUntil([] { return false; }, 1s);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const auto cpu = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000LL + r.ru_utime.tv_usec +
               r.ru_stime.tv_usec;
    };
    const long long used = cpu(after) - cpu(before);
    const long long elapsed = wall.nsecsElapsed() / 1000;
    EXPECT_TRUE(received_.isEmpty());

    for (int fd : held)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // Spinning on the queued launch would take most of a core.
    EXPECT_LT(used, elapsed / 4) << "the listener spun: " << used << " us of CPU in " << elapsed
                                 << " us";
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("lumatra.connection"),
                             QStringLiteral("Launch socket paused: Too many open files")));
    EXPECT_EQ(launch.answerOnceClosed(5s), std::optional(QByteArray("ok\n")));
    EXPECT_EQ(received_, (QList<QStringList>{{"--show-connection"}}));
}

} // namespace
} // namespace lumatra
