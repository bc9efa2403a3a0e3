#include "desktop/SingleInstance.h"
#include "support/EventLoopWait.h"
#include "tools/ChildProcess.h"
#include "tools/CommandExecution.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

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
        auto outcome = testing::runToEnd(CommandExecution::run(QStringLiteral(LUMATRA_EXECUTABLE),
                                                               arguments, environment(),
                                                               std::nullopt, 15s),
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
    const QList<QStringList> launches{{"--open-mirror"}, {}, {"--external-display", "--show-connection"}};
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
    ChildProcess killed({QStringLiteral(LUMATRA_EXECUTABLE), {}, environment(),
                         ChildProcess::Input::null, ChildProcess::Output::merged});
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

} // namespace
} // namespace lumatra
