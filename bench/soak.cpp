// Soak: 2,500 open/close cycles of the remembered phone's mirror and 500 drops
// of a running mirror that the controller brings back (other counts:
// `bench_soak OPENS DROPS`), through the
// controller, Debian's adb as the private server, the fake phone and the fake
// scrcpy. Before (after one warm-up cycle) and after: this process's open
// descriptors, resident memory and child processes. Goal: descriptors and
// children back where they were, RSS within 2 MB.
#include "controller/MirrorModel.h"
#include "controller/RememberedPhoneStore.h"
#include "TrayScene.h"
#include "support/adb/FakePhone.h"
#include "support/adb/FakePhoneIdentity.h"
#include "support/base/EventLoopWait.h"
#include "support/process/AppFolder.h"
#include "support/process/ProcessScan.h"
#include "tools/adb/ADBTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <memory>

using namespace lumatra;
using namespace std::chrono_literals;

namespace {

namespace fakePhone = lumatra::testing::fakePhone;

struct Usage {
    qsizetype descriptors = 0;
    long rssKiB = 0;
    qsizetype children = 0;
};

Usage usage()
{
    Usage now;
    now.descriptors = QDir(QStringLiteral("/proc/self/fd"))
                          .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                          .size();
    now.rssKiB = bench::statusField(::getpid(), "VmRSS:");
    now.children = testing::childrenOf(::getpid()).size();
    return now;
}

void print(const char* when, const Usage& u)
{
    std::printf("soak: %s: %lld descriptors, RSS %ld KiB, %lld children\n", when,
                static_cast<long long>(u.descriptors), u.rssKiB,
                static_cast<long long>(u.children));
}

struct Lab {
    testing::AppFolder folder;
    testing::FakePhone phone;
    QTemporaryDir settings;
    std::unique_ptr<MirrorModel> model;

    void start()
    {
        folder.useRealAdb();
        // SIGTERM from outside ends it as a lost device does; closing the
        // mirror sends the same, but the controller no longer listens then.
        folder.useFake(QStringLiteral("scrcpy"), {{"hang", true}, {"exitOnTerm", 2}});
        phone.start();
        const QString store = settings.filePath(QStringLiteral("Lumatra.conf"));
        {
            SettingsFile defaults(store);
            RememberedPhoneStore(defaults).write(
                {phone.address(), fakePhone::serial, {}, fakePhone::model, phone.address()});
        }
        MirrorModel::Setup setup;
        setup.tools =
            std::make_unique<ADBTools>(folder.path(), nullptr, Clock::system(), folder.environment());
        setup.settingsPath = store;
        setup.systemLanguages = QStringList{QStringLiteral("en")};
        model = std::make_unique<MirrorModel>(std::move(setup));
    }

    // The scrcpy runs so far and the last one's pid, read from what the
    // record file gained since the last look: the bench's own memory and
    // time stay out of the figures, however long the file grows.
    std::pair<qsizetype, pid_t> mirrorRuns()
    {
        QFile file(folder.path() + QStringLiteral("/scrcpy.record.jsonl"));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(recordsRead_))
            return {runs_, lastPid_};
        const QByteArray fresh = file.readAll();
        const qsizetype end = fresh.lastIndexOf('\n');
        if (end < 0)
            return {runs_, lastPid_}; // a record still being written
        recordsRead_ += end + 1;
        runs_ += fresh.left(end + 1).count('\n');
        const qsizetype start = fresh.lastIndexOf('\n', end - 1) + 1;
        lastPid_ = QJsonDocument::fromJson(fresh.mid(start, end - start))
                       .object()
                       .value("pid")
                       .toInt();
        return {runs_, lastPid_};
    }
    pid_t lastMirror() { return mirrorRuns().second; }

    bool mirrorsAgain(qsizetype before)
    {
        return testing::waitUntil([&] { return model->mirroring() && mirrorRuns().first > before; },
                                  30s);
    }

    bool openAndClose()
    {
        const qsizetype before = mirrorRuns().first;
        model->openRemembered();
        if (!mirrorsAgain(before))
            return false;
        const pid_t pid = lastMirror();
        model->closeMirror();
        return testing::waitUntil([&] { return !testing::isAlive(pid) && !model->busy(); }, 10s);
    }

    // The running mirror is closed and the phone opened again, as a user does.
    bool reopen()
    {
        const pid_t pid = lastMirror();
        model->closeMirror();
        if (!testing::waitUntil([&] { return !testing::isAlive(pid) && !model->busy(); }, 10s))
            return false;
        const qsizetype before = mirrorRuns().first;
        model->openRemembered();
        return mirrorsAgain(before);
    }

    // The running mirror loses its phone; the controller brings it back.
    bool dropAndRecover()
    {
        const qsizetype before = mirrorRuns().first;
        const pid_t pid = lastMirror();
        ::kill(pid, SIGTERM);
        return mirrorsAgain(before) && !testing::isAlive(pid);
    }

private:
    qint64 recordsRead_ = 0;
    qsizetype runs_ = 0;
    pid_t lastPid_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int openCycles = argc > 1 ? std::atoi(argv[1]) : 2500;
    const int dropCycles = argc > 2 ? std::atoi(argv[2]) : 500;

    Lab lab;
    lab.start();
    if (!lab.openAndClose()) {
        std::fprintf(stderr, "soak: the first mirror did not open (%s)\n",
                     qPrintable(lab.model->status().key()));
        return 1;
    }
    const Usage before = usage();
    print("before", before);
    for (int i = 0; i < openCycles; ++i) {
        if (!lab.openAndClose()) {
            std::fprintf(stderr, "soak: open/close %d failed (%s)\n", i,
                         qPrintable(lab.model->status().key()));
            return 1;
        }
    }
    print("after open/close", usage());
    lab.model->openRemembered();
    if (!lab.mirrorsAgain(0))
        return 1;
    for (int i = 0; i < dropCycles; ++i) {
        if (!lab.dropAndRecover()) {
            std::fprintf(stderr, "soak: drop %d was not recovered (%s)\n", i,
                         qPrintable(lab.model->status().key()));
            return 1;
        }
        // Three quick ends in a row stop the loop, as for a mirror that dies
        // at once: a fresh open every second drop starts the count again.
        if (i % 2 == 1 && !lab.reopen()) {
            std::fprintf(stderr, "soak: reopening after drop %d failed (%s)\n", i,
                         qPrintable(lab.model->status().key()));
            return 1;
        }
    }
    const pid_t pid = lab.lastMirror();
    lab.model->closeMirror();
    testing::waitUntil([&] { return !testing::isAlive(pid) && !lab.model->busy(); }, 10s);
    // Children of ours that have ended are reaped by the event loop.
    testing::waitUntil([&] { return usage().children <= before.children; }, 5s);
    const Usage after = usage();
    print("after drops", after);
    const bool kept = after.descriptors == before.descriptors &&
                      after.children == before.children && after.rssKiB - before.rssKiB <= 2048;
    std::printf("soak: %s\n",
                kept ? "descriptors and children back, RSS within 2 MB" : "GOAL MISSED");
    std::printf("ratio soak %ld %ld %.3f\n", after.rssKiB, before.rssKiB,
                static_cast<double>(after.rssKiB) / static_cast<double>(before.rssKiB));
    lab.model->shutdown();
    return kept ? 0 : 1;
}
