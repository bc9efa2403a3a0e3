#pragma once

#include "ShortcutBackend.h"

#include <QObject>

#include <functional>
#include <memory>

namespace lumatra {

// The system-wide shortcut Ctrl+Alt+Super+G (the key at G's position,
// whatever the layout). Each press runs `action` once on the main thread,
// after the event handler has returned. The backend follows the session: an
// X11 key grab, or the desktop portal's global shortcuts on Wayland.
//
// Main thread only. A press still queued when `stop` is called, or when the
// object goes, never runs.
class GlobalShortcut : public QObject {
    Q_OBJECT

public:
    explicit GlobalShortcut(std::function<void()> action);
    GlobalShortcut(std::function<void()> action, std::unique_ptr<ShortcutBackend> backend);
    ~GlobalShortcut() override;

    // True when the combination is registered (also when it already was);
    // false when it is taken by another client or the desktop offers no way.
    // The portal answers later: its `start` is false until then, and the
    // answer comes as `availabilityChanged`.
    bool start();
    // Unregisters everything; safe before `start` and twice.
    void stop();

signals:
    void availabilityChanged(bool available);

private:
    void pressed();

    std::function<void()> action_;
    std::unique_ptr<ShortcutBackend> backend_;
    // Bumped by `stop`, so presses queued before it are dropped.
    unsigned epoch_ = 0;
};

} // namespace lumatra
