// OURS: lumatra's resident memory once it has started and settled (tray
// icon only, read by the tray host with its icon and menu). REF: the same for
// the minimal Qt tray app. Both run on the same X server and buses.
#include "Comparison.h"
#include "TrayScene.h"

#include <QCoreApplication>

using namespace lumatra;
using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::TrayScene scene;
    bench::Comparison comparison("rss", "kB");
    auto once = [&](const QString& program) {
        auto child = scene.start(program);
        // Settled: whatever start-up work was queued has run.
        testing::waitUntil([] { return false; }, 2s);
        const double rss = bench::statusField(child->pid(), "VmRSS:");
        bench::TrayScene::stop(std::move(child));
        return rss;
    };
    comparison.interleave(5, [&] { return once(bench::lumatraProgram()); },
                          [&] { return once(bench::referenceProgram()); });
    comparison.report();
    return 0;
}
