#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "tools/process/CommandExecution.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace lumatra {
namespace {

using testing::AppFolder;
using testing::runToEnd;
using namespace std::chrono_literals;
using testing::waitUntil;

// Other tests lean on the fake's rules and records; a slip here would show up
// there as a puzzling failure of the code under test.
TEST(FakeTool, FirstMatchingRuleActsAndEveryRunIsRecorded)
{
    AppFolder folder;
    const QJsonObject config = QJsonDocument::fromJson(R"({
        "rules": [
            {"match": ["pair"], "readStdin": true, "stdout": "Successfully paired\n"},
            {"match": ["-s", "T", "shell"], "stdout": "out ", "stderr": "err", "exit": 1},
            {"match": ["-s"], "stderrBytes": 70, "stderr": "last", "exit": 4}
        ],
        "default": {"exit": 9}
    })")
                                   .object();
    folder.useFake(QStringLiteral("adb"), config);
    const Environment environment{{QStringLiteral("ONLY"), QStringLiteral("this")}};

    const struct {
        QStringList arguments;
        std::optional<QString> input;
        int status;
        QString output;
    } runs[] = {
        {{"pair", "10.0.0.2:37000"}, QStringLiteral("123456\n"), 0, "Successfully paired\n"},
        {{"-s", "T", "shell", "true"}, {}, 1, "out err"},
        {{"-s", "U", "shell", "true"},
         {},
         4,
         QString(63, u'.') + u'\n' + QString(6, u'.') + "last"},
        {{"-s"}, {}, 4, QString(63, u'.') + u'\n' + QString(6, u'.') + "last"},
        {{"pai"}, {}, 9, ""},
        {{}, {}, 9, ""},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(qPrintable(run.arguments.join(u' ')));
        auto outcome = runToEnd(CommandExecution::run(folder.toolPath(QStringLiteral("adb")),
                                                      run.arguments, environment, run.input, 10s));
        ASSERT_TRUE(outcome && outcome->succeeded());
        EXPECT_EQ(outcome->get(), (CommandResult{run.status, run.output}));
    }

    const auto records = folder.records(QStringLiteral("adb"));
    ASSERT_EQ(records.size(), qsizetype(std::size(runs)));
    for (qsizetype i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].value(QLatin1String("argv")).toArray().toVariantList(),
                  QVariant(runs[i].arguments).toList());
        EXPECT_EQ(records[i].value(QLatin1String("env")).toObject(),
                  QJsonObject({{"ONLY", "this"}}));
        EXPECT_GT(records[i].value(QLatin1String("pid")).toInt(), 0);
    }
    EXPECT_EQ(records[0].value(QLatin1String("stdin")).toString(), QStringLiteral("123456\n"));
    EXPECT_FALSE(records[1].contains(QLatin1String("stdin")));
}

// Tests that must act while a tool runs hold it with a file, not with a delay.
TEST(FakeTool, WaitsForItsFileOnceRecorded)
{
    AppFolder folder;
    const QString release = folder.path() + QStringLiteral("/release");
    const QJsonObject held{{QStringLiteral("match"), QJsonArray{QStringLiteral("held")}},
                           {QStringLiteral("waitForFile"), release},
                           {QStringLiteral("stdout"), QStringLiteral("went on")},
                           {QStringLiteral("exit"), 3}};
    folder.useFake(QStringLiteral("adb"), {{QStringLiteral("rules"), QJsonArray{held}}});
    const QString adb = folder.toolPath(QStringLiteral("adb"));

    std::optional<Outcome<CommandResult>> outcome;
    const QStringList arguments{QStringLiteral("held")};
    auto run = Operation<CommandResult>::start(
        CommandExecution::run(adb, arguments, {}, std::nullopt, 10s),
        [&](const Outcome<CommandResult>& o) { outcome.emplace(o); });
    ASSERT_TRUE(waitUntil([&] { return !folder.records(QStringLiteral("adb")).isEmpty(); }));
    // A whole run of another fake gives an unheld one ample time to end.
    ASSERT_TRUE(runToEnd(CommandExecution::run(adb, {}, {}, std::nullopt, 10s)));
    EXPECT_FALSE(outcome) << "went on without its file";

    QFile file(release);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->succeeded());
    EXPECT_EQ(outcome->get(), (CommandResult{3, "went on"}));
}

} // namespace
} // namespace lumatra
