#include "support/base/EventLoopWait.h"
#include "support/process/AppHome.h"
#include "tools/process/ChildProcess.h"
#include "tools/process/ToolEnvironment.h"

#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <optional>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

const char* const journalSocket = "/run/systemd/journal/socket";

// How the built `lumatra` reports what happens when it runs as a desktop
// would start it: stderr a pipe, not a terminal, and maybe no journal. The
// journal is what the machine has, or a fake one (a datagram socket of the
// test) or none at all in a mount namespace of its own, where a tmpfs covers
// /run; those need root.
class StartMessages : public ::testing::Test {
protected:
    enum class Journal { machine, none, fake };

    void TearDown() override
    {
        if (journal_ >= 0)
            ::close(journal_);
    }

    // No bus of the machine's: nothing else is reached from here.
    Environment environment() const { return home_.environment(); }

    static QString unshare() { return QStandardPaths::findExecutable(QStringLiteral("unshare")); }

    // Why no private mount namespace can be made here, or none.
    static std::optional<QString> namespaceUnavailable()
    {
        if (::geteuid() != 0)
            return QStringLiteral("needs root for a mount namespace");
        if (unshare().isEmpty())
            return QStringLiteral("unshare is not installed");
        ChildProcess probe({unshare(),
                            {QStringLiteral("--mount"), QStringLiteral("true")},
                            processEnvironment()});
        if (!testing::waitUntil([&] { return probe.exit().has_value(); }, 10s) ||
            *probe.exit() != ProcessExit{ProcessExit::exited, 0})
            return QStringLiteral("unshare --mount does not work here");
        return std::nullopt;
    }

    // lumatra with `journal`, its stderr collected in `errors_`.
    std::unique_ptr<ChildProcess> start(Journal journal, const Environment& environment)
    {
        QStringList arguments;
        QString program = QStringLiteral(LUMATRA_EXECUTABLE);
        if (journal == Journal::fake ||
            (journal == Journal::none && QFile::exists(QLatin1String(journalSocket)))) {
            // $0: the fake journal's socket, or none.
            const QString script = QStringLiteral(
                "mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/journal && "
                "{ [ -z \"$0\" ] || ln -s \"$0\" /run/systemd/journal/socket; } && exec \"$@\"");
            arguments = {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                         QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                         script, journal == Journal::fake ? fakeJournal() : QString(), program};
            program = unshare();
        }
        auto child = std::make_unique<ChildProcess>(ChildProcess::Launch{
            program, arguments, environment, ChildProcess::Input::null,
            ChildProcess::Output::errorOnly});
        child->setOutputHandler([this](const QByteArray& bytes) { errors_ += bytes; });
        return child;
    }

    QString fakeJournal()
    {
        const QString path = home_.filePath(QStringLiteral("journal.socket"));
        journal_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), name.size() + 1);
        EXPECT_EQ(::bind(journal_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return path;
    }

    // Every entry the fake journal has received so far, appended.
    QByteArray journalEntries()
    {
        char buffer[65536];
        for (ssize_t n; (n = ::recv(journal_, buffer, sizeof buffer, 0)) > 0;)
            entries_.append(buffer, n).append('\n');
        return entries_;
    }

    static bool endsCleanly(ChildProcess& app)
    {
        ::kill(app.pid(), SIGTERM);
        return testing::waitUntil([&] { return app.exit().has_value(); }, 10s) &&
               *app.exit() == ProcessExit{ProcessExit::exited, 0};
    }

    testing::AppHome home_;
    QByteArray errors_;
    int journal_ = -1;
    QByteArray entries_;
};

// A message the app writes at every start.
const QByteArray shortcutMessage = "Global shortcut registered: ";

TEST_F(StartMessages, WithoutAJournalMessagesGoToStderr)
{
    if (QFile::exists(QLatin1String(journalSocket))) {
        if (const auto reason = namespaceUnavailable())
            GTEST_SKIP() << "this machine has a journal and " << reason->toStdString();
    }
    auto app = start(Journal::none, environment());
    EXPECT_TRUE(testing::waitUntil([&] { return errors_.contains(shortcutMessage); }, 20s))
        << errors_.toStdString();
    EXPECT_TRUE(endsCleanly(*app)) << errors_.toStdString();
}

TEST_F(StartMessages, WithAJournalMessagesGoThereAndNotToStderr)
{
    if (const auto reason = namespaceUnavailable())
        GTEST_SKIP() << "the fake journal " << reason->toStdString();
    auto app = start(Journal::fake, environment());
    EXPECT_TRUE(testing::waitUntil(
        [&] { return journalEntries().contains("MESSAGE=" + shortcutMessage); }, 20s))
        << errors_.toStdString();
    EXPECT_TRUE(journalEntries().contains("SYSLOG_IDENTIFIER=lumatra"));
    EXPECT_TRUE(endsCleanly(*app)) << errors_.toStdString();
    EXPECT_FALSE(errors_.contains(shortcutMessage)) << errors_.toStdString();
}

// Without a display Qt would abort; the app says why in one line instead,
// with or without a journal.
TEST_F(StartMessages, WithoutADisplayOneLineAndAFailureStatus)
{
    struct Case {
        const char* label;
        std::optional<QString> display;
    };
    const Case cases[] = {
        {"no display named", std::nullopt},
        {"a display that is not there", QStringLiteral(":64999")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        errors_.clear();
        Environment environment = this->environment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        if (c.display)
            environment.insert(QStringLiteral("DISPLAY"), *c.display);
        auto app = start(Journal::machine, environment);
        ASSERT_TRUE(testing::waitUntil([&] { return app->exit().has_value(); }, 20s));
        EXPECT_EQ(*app->exit(), (ProcessExit{ProcessExit::exited, 1}));
        const QList<QByteArray> lines = errors_.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << errors_.toStdString();
        EXPECT_TRUE(lines[0].startsWith("lumatra: no display to show Lumatra on (DISPLAY"))
            << errors_.toStdString();
    }
}

} // namespace
} // namespace lumatra
