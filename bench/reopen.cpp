// OURS: openRemembered, from the call until the scrcpy process is started,
// with the private server running and the remembered phone connected.
// REF: the adb commands that one reopen runs, recorded from the flow itself,
// each asked once (a command the flow repeats is run only the first time),
// spawned bare and waited for in the same order, then the same scrcpy
// spawn. Interleaved, medians. Also prints how many adb commands one reopen runs.
#include "BareSpawn.h"
#include "Comparison.h"
#include "RememberedPhoneModel.h"
#include "controller/MirrorModel.h"
#include "support/adb/FakePhone.h"
#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "support/process/ProcessScan.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

using namespace lumatra;
using namespace std::chrono_literals;

namespace {


struct Lab {
    testing::AppFolder folder;
    testing::FakePhone phone;
    QTemporaryDir settings;
    bench::RememberedPhoneModel controller;
    ADBTools* tools = nullptr;
    MirrorModel* model = nullptr;
    std::optional<std::chrono::steady_clock::time_point> mirrorStarted;

    bool start()
    {
        // Every adb command line is logged while the flow is recorded.
        folder.useRealAdbWithFakePairing({});
        folder.useFake(QStringLiteral("scrcpy"), {{"hang", true}, {"exitOnTerm", 0}});
        phone.start();
        if (!controller.start(folder, phone, settings.filePath(QStringLiteral("Lumatra.conf"))))
            return false;
        tools = controller.tools;
        model = controller.model.get();
        QObject::connect(model, &MirrorModel::changed, [this](MirrorModel::Property p) {
            if (p == MirrorModel::Property::mirroring && model->mirroring())
                mirrorStarted = std::chrono::steady_clock::now();
        });
        return true;
    }

    // One reopen; its time in milliseconds, or a negative one when it failed.
    double reopen()
    {
        mirrorStarted.reset();
        const qsizetype before = folder.records(QStringLiteral("scrcpy")).size();
        const auto start = std::chrono::steady_clock::now();
        model->openRemembered();
        testing::waitUntil([&] { return mirrorStarted || !model->busy(); }, 30s);
        if (!mirrorStarted) {
            std::fprintf(stderr, "reopen: no mirror (%s)\n", qPrintable(model->status().key()));
            return -1;
        }
        const double elapsed =
            std::chrono::duration<double, std::milli>(*mirrorStarted - start).count();
        // The next run starts with no mirror and no scrcpy left.
        testing::waitUntil([&] { return folder.records(QStringLiteral("scrcpy")).size() > before; });
        const pid_t pid = folder.records(QStringLiteral("scrcpy")).last().value("pid").toInt();
        model->closeMirror();
        testing::waitUntil([&] { return !testing::isAlive(pid); }, 10s);
        return elapsed;
    }
};

QStringList strings(const QJsonArray& array)
{
    QStringList list;
    for (const auto& value : array)
        list.append(value.toString());
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int runs = 20;

    Lab lab;
    if (!lab.start()) {
        std::fprintf(stderr, "reopen: the fake phone is not usable\n");
        return 1;
    }
    // One recorded reopen gives the reference its commands.
    const qsizetype logged = lab.folder.adbCommandLines().size();
    if (lab.reopen() < 0)
        return 1;
    const QStringList commands = lab.folder.adbCommandLines().mid(logged);
    QStringList asked = commands;
    asked.removeDuplicates();
    const QJsonObject mirror = lab.folder.records(QStringLiteral("scrcpy")).last();
    lab.folder.useRealAdb();

    const Environment environment = lab.tools->environment(*lab.tools->port());
    std::vector<bench::BareSpawn> adbRuns;
    for (const QString& line : asked)
        adbRuns.emplace_back(lab.tools->adb(), line.split(u' '), environment);
    Environment mirrorEnvironment;
    const QJsonObject recordedEnvironment = mirror.value("env").toObject();
    for (auto it = recordedEnvironment.begin(); it != recordedEnvironment.end(); ++it)
        mirrorEnvironment.insert(it.key(), it.value().toString());
    const bench::BareSpawn scrcpy(lab.tools->scrcpy(), strings(mirror.value("argv").toArray()),
                                  mirrorEnvironment);

    auto reference = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& run : adbRuns)
            run.run();
        const pid_t pid = scrcpy.launchDetached();
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return elapsed;
    };

    std::printf("reopen: %lld adb commands per reopen:", static_cast<long long>(commands.size()));
    for (const QString& line : commands)
        std::printf(" [adb %s]", qPrintable(line));
    std::printf("\n");
    bench::Comparison comparison("reopen");
    comparison.interleave(
        runs, [&] { return lab.reopen(); }, reference);
    comparison.report();
    lab.model->shutdown();
    return 0;
}
