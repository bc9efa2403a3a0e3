#pragma once

#include "controller/MirrorPresentation.h"
#include "desktop/AutostartEntry.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <array>
#include <functional>
#include <optional>

class QAction;

namespace lumatra {

class FileManagerReveal;
class MirrorModel;

// The tray item: shows the controller's state, as MirrorPresentation puts
// it, in the menu, the icon and its tooltip. The menu's actions are made once
// and updated in place whenever the controller changes; nothing here holds
// state of its own.
//
// Actions are found by object name: "device", "status", "recoveryHelp",
// "primaryAction", "keyboardSettings", "connectionWindow", "externalDisplay",
// "startAtLogin", "languageMenu" (with "language-ko", "language-ja",
// "language-en"), "openSource", "quit".
//
// A click on the icon (activation) shows the connection window; the menu
// opens on the context click. Main thread only; `model` outlives this object.
class MirrorMenu : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void()> showConnection;
        std::function<void()> requestMirror;
        std::function<void()> quit;
    };

    // `openSource`: the open-source notices, when they ship; without them
    // the menu has no item for them. `autostart` is the entry behind
    // "Start at login", read again each time the menu opens.
    MirrorMenu(MirrorModel& model, Callbacks callbacks, std::optional<QString> openSource,
               AutostartEntry autostart = AutostartEntry(), QObject* parent = nullptr);
    ~MirrorMenu() override;

    QMenu& menu() { return menu_; }
    QSystemTrayIcon& trayIcon() { return trayIcon_; }

private:
    void update();
    void updateIcon(MirrorPresentation::Icon icon);

    MirrorModel& model_;
    Callbacks callbacks_;
    std::optional<QString> openSource_;
    AutostartEntry autostart_;
    FileManagerReveal* reveal_ = nullptr;
    QMenu menu_;
    QMenu* languageMenu_;
    QAction* device_;
    QAction* status_;
    QAction* settingsProblem_;
    QAction* recoveryHelp_;
    QAction* primaryAction_;
    QAction* keyboardSettings_;
    QAction* connectionWindow_;
    QAction* externalDisplay_;
    QAction* startAtLogin_;
    std::array<QAction*, 3> languages_;
    QAction* openSourceItem_;
    QAction* quit_;
    QSystemTrayIcon trayIcon_;
    QIcon idleIcon_;
    QIcon mirroringIcon_;
    std::optional<MirrorPresentation::Icon> shownIcon_;
};

} // namespace lumatra
