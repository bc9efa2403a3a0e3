#include "support/AppFolder.h"
#include "support/EventLoopWait.h"
#include "tools/CommandExecution.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace lumatra {
namespace {

using testing::AppFolder;
using testing::runToEnd;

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
                                                      run.arguments, environment, run.input, 10));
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

} // namespace
} // namespace lumatra
