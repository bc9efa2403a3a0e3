#include "FakeBehaviour.h"

#include <QJsonArray>

namespace lumatra::fake {

FakeBehaviour FakeBehaviour::fromJson(const QJsonObject& object)
{
    FakeBehaviour b;
    b.standardOutput = object.value(QLatin1String("stdout")).toString().toUtf8();
    b.standardError = object.value(QLatin1String("stderr")).toString().toUtf8();
    b.standardErrorFiller = object.value(QLatin1String("stderrBytes")).toInt();
    b.exitStatus = object.value(QLatin1String("exit")).toInt();
    if (object.contains(QLatin1String("signal")))
        b.signal = object.value(QLatin1String("signal")).toInt();
    b.delayMs = object.value(QLatin1String("delayMs")).toInt();
    b.waitForFile = object.value(QLatin1String("waitForFile")).toString();
    b.hang = object.value(QLatin1String("hang")).toBool();
    b.ignoreTerm = object.value(QLatin1String("ignoreTerm")).toBool();
    if (object.contains(QLatin1String("exitOnTerm")))
        b.exitOnTerm = object.value(QLatin1String("exitOnTerm")).toInt();
    b.termCleanupMs = object.value(QLatin1String("termCleanupMs")).toInt();
    b.termCleanupFile = object.value(QLatin1String("termCleanupFile")).toString();
    b.readStdin = object.value(QLatin1String("readStdin")).toBool();
    b.runAdbShell = object.value(QLatin1String("runAdbShell")).toBool();
    return b;
}

FakeBehaviour chooseBehaviour(const QJsonObject& config, const QStringList& arguments)
{
    for (const QJsonValue& ruleValue : config.value(QLatin1String("rules")).toArray()) {
        const QJsonObject rule = ruleValue.toObject();
        const QJsonArray match = rule.value(QLatin1String("match")).toArray();
        if (match.size() > arguments.size())
            continue;
        bool matches = true;
        for (qsizetype i = 0; i < match.size() && matches; ++i)
            matches = match.at(i).toString() == arguments.at(i);
        if (matches)
            return FakeBehaviour::fromJson(rule);
    }
    return FakeBehaviour::fromJson(config.value(QLatin1String("default")).toObject());
}

} // namespace lumatra::fake
