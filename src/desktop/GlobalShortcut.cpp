#include "GlobalShortcut.h"

#include "PortalShortcut.h"
#include "X11Shortcut.h"
#include "displays/SessionKind.h"

#include <QtGlobal>

namespace lumatra {

namespace {

std::unique_ptr<ShortcutBackend> backendForSession()
{
    switch (sessionKind(qEnvironmentVariable("XDG_SESSION_TYPE"),
                        qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"))) {
    case SessionKind::x11:
        return std::make_unique<X11Shortcut>();
    case SessionKind::wayland:
        return std::make_unique<PortalShortcut>();
    case SessionKind::none:
        break;
    }
    return nullptr;
}

} // namespace

GlobalShortcut::GlobalShortcut(std::function<void()> action)
    : GlobalShortcut(std::move(action), backendForSession())
{
}

GlobalShortcut::GlobalShortcut(std::function<void()> action,
                               std::unique_ptr<ShortcutBackend> backend)
    : action_(std::move(action))
    , backend_(std::move(backend))
{
}

GlobalShortcut::~GlobalShortcut()
{
    stop();
}

bool GlobalShortcut::start()
{
    if (!backend_)
        return false;
    return backend_->start({[this] { pressed(); },
                            [this](bool available) { emit availabilityChanged(available); }});
}

void GlobalShortcut::stop()
{
    ++epoch_;
    if (backend_)
        backend_->stop();
}

void GlobalShortcut::pressed()
{
    QMetaObject::invokeMethod(
        this,
        [this, epoch = epoch_] {
            if (epoch == epoch_)
                action_();
        },
        Qt::QueuedConnection);
}

} // namespace lumatra
