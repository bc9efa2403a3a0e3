// OURS: context switches per second of an idle lumatra (tray icon only,
// nothing happening) over 30 s. REF: the same for the minimal Qt tray app,
// measured over the same 30 s on the same X server and buses.
#include "Comparison.h"
#include "TrayScene.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

using namespace lumatra;
using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::TrayScene scene;
    auto ours = scene.start(bench::lumatraProgram());
    auto reference = scene.start(bench::referenceProgram());
    testing::waitUntil([] { return false; }, 3s); // start-up work done

    const long oursBefore = bench::contextSwitches(ours->pid());
    const long referenceBefore = bench::contextSwitches(reference->pid());
    constexpr double seconds = 30;
    // This process sleeps in the event loop meanwhile: nothing talks to the apps.
    testing::waitUntil([] { return false; }, 30s);
    const long oursCount = bench::contextSwitches(ours->pid()) - oursBefore;
    const long referenceCount = bench::contextSwitches(reference->pid()) - referenceBefore;
    std::printf("idle_wakeups: %ld switches for ours, %ld for the reference in %.0f s; "
                "goal: ratio <= 1.0 and ours at most 0.2/s\n",
                oursCount, referenceCount, seconds);

    // A reference that did not wake at all counts as one wake-up in the
    // window, so the ratio stays defined.
    bench::Comparison comparison("idle_wakeups", "switches/s");
    comparison.addOurs(oursCount / seconds);
    comparison.addReference(std::max(referenceCount, 1L) / seconds);
    comparison.report();
    bench::TrayScene::stop(std::move(ours));
    bench::TrayScene::stop(std::move(reference));
    return 0;
}
