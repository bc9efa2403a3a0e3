// OURS: lumatra, from its process start until its tray item is registered with
// the desktop's tray host (which then reads it, as a panel does). REF: the
// same for the minimal Qt tray app, on the same X server and buses.
// Interleaved runs.
#include "Comparison.h"
#include "TrayScene.h"

#include <QCoreApplication>

using namespace lumatra;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::TrayScene scene;
    bench::Comparison comparison("startup");
    auto once = [&](const QString& program) {
        double elapsed = 0;
        bench::TrayScene::stop(scene.start(program, &elapsed));
        return elapsed;
    };
    once(bench::lumatraProgram()); // warms the file cache for both
    once(bench::referenceProgram());
    comparison.interleave(10, [&] { return once(bench::lumatraProgram()); },
                          [&] { return once(bench::referenceProgram()); });
    comparison.report();
    return 0;
}
