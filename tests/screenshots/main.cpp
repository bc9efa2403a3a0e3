// Renders the app's windows in a chosen language and state into PNG files,
// over the same scripted controller the ui tests use. Run by
// scripts/screenshots under a private X server.
//
//   lumatra-screenshots connection LANGUAGE STATE OUTPUT.png [--full]
//     LANGUAGE: ko, ja or en; STATE: first-run, mirroring or error.
//     --full renders the whole scrolling content instead of the window.
//   lumatra-screenshots menu LANGUAGE STATE OUTPUT.png
//     The tray menu with its language submenu open; STATE: idle or mirroring.

#include "support/ControllerScene.h"
#include "support/EventLoopWait.h"
#include "ui/ConnectionView.h"
#include "ui/MirrorMenu.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>

#include <cstdio>

using namespace lumatra;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: lumatra-screenshots connection ko|ja|en "
                         "first-run|mirroring|error OUTPUT.png [--full]\n"
                         "       lumatra-screenshots menu ko|ja|en idle|mirroring OUTPUT.png\n");
    return 2;
}

bool save(const QPixmap& picture, const QString& path)
{
    if (picture.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// The menu as it opens from the tray, its language submenu beside it, on a
// plain panel-coloured backdrop.
int renderMenu(testing::ControllerScene& scene, const QString& state, const QString& output)
{
    if (state == QLatin1String("mirroring")) {
        scene.rememberPhone();
        scene.startMirror();
    } else if (state == QLatin1String("idle")) {
        scene.rememberPhone();
        scene.model();
    } else {
        return usage();
    }
    MirrorMenu menu(scene.model(), {[] {}, [] {}, [] {}},
                    QStringLiteral(LUMATRA_FOLDER "/share/lumatra/OpenSource"));
    QMenu& top = menu.menu();
    const QPoint origin(16, 16);
    top.popup(origin);
    auto* languages = top.findChild<QMenu*>(QStringLiteral("languageMenu"));
    // Not made the active entry: Fusion then hides the separator under it.
    const QRect entry = top.actionGeometry(languages->menuAction());
    languages->popup(top.mapToGlobal(QPoint(top.width() - 4, entry.top())));
    testing::waitUntil([&] { return top.isVisible() && languages->isVisible(); });
    QApplication::processEvents();

    const QRect area = top.geometry().united(languages->geometry()).adjusted(-16, -16, 16, 16);
    QPixmap picture(area.size());
    picture.fill(QColor(0x3a, 0x3f, 0x46));
    QPainter painter(&picture);
    painter.drawPixmap(top.geometry().topLeft() - area.topLeft(), top.grab());
    painter.drawPixmap(languages->geometry().topLeft() - area.topLeft(), languages->grab());
    painter.end();
    const bool saved = save(picture, output);
    scene.model().shutdown();
    return saved ? 0 : 1;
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
    if (args.size() < 4 ||
        (args[0] != QLatin1String("connection") && args[0] != QLatin1String("menu")))
        return usage();
    const auto language = InterfaceLanguage::fromRawValue(args[1]);
    if (!language)
        return usage();
    if (args[0] == QLatin1String("menu")) {
        testing::ControllerScene scene(*language);
        return renderMenu(scene, args[2], args[3]);
    }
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
