// Renders the app's windows in a chosen language and state into PNG files,
// over the same scripted controller the ui tests use. Run by
// scripts/screenshots under a private X server.
//
//   lumatra-screenshots connection LANGUAGE STATE OUTPUT.png [--full]
//     LANGUAGE: ko, ja or en; STATE: first-run, mirroring or error.
//     --full renders the whole scrolling content instead of the window.

#include "support/ControllerScene.h"
#include "support/EventLoopWait.h"
#include "ui/ConnectionView.h"

#include <QApplication>
#include <QScrollArea>

#include <cstdio>

using namespace lumatra;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: lumatra-screenshots connection ko|ja|en "
                         "first-run|mirroring|error OUTPUT.png [--full]\n");
    return 2;
}

// The states a user meets most: a first start, a running mirror, and a
// pairing that could not find the phone's pairing service by itself.
bool reach(testing::ControllerScene& scene, const QString& state)
{
    if (state == QLatin1String("first-run")) {
        scene.model();
    } else if (state == QLatin1String("mirroring")) {
        scene.rememberPhone();
        scene.model().setShortcutAvailable(true);
        scene.startMirror();
    } else if (state == QLatin1String("error")) {
        scene.model().setCode(QStringLiteral("123456"));
        return true;
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() < 4 || args[0] != QLatin1String("connection"))
        return usage();
    const auto language = InterfaceLanguage::fromRawValue(args[1]);
    if (!language)
        return usage();
    const bool full = args.contains(QStringLiteral("--full"));

    testing::ControllerScene scene(*language);
    if (!reach(scene, args[2]))
        return usage();
    ConnectionView view(scene.model(), [] {});
    view.resize(480, 435);
    view.show();
    if (args[2] == QLatin1String("error"))
        scene.model().finishWithError(MirrorError::pairingAddressNeeded);
    testing::waitUntil([&] { return view.isVisible(); });
    QApplication::processEvents();

    QWidget* target = &view;
    if (full)
        target = view.findChild<QScrollArea*>()->widget();
    if (!target->grab().save(args[3])) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
