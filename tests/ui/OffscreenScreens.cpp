#include "OffscreenScreens.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QtGui/qpa/qplatformnativeinterface.h>

#include <stdexcept>

namespace lumatra::testing {

namespace {

// The offscreen platform's own hooks, reached by name.
using GetConfiguration = QJsonObject (*)(QPlatformNativeInterface*);
using SetConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);

template <typename F>
F hook(QPlatformNativeInterface* native, const char* name)
{
    auto* function = native ? native->nativeResourceForIntegration(name) : nullptr;
    if (!function)
        throw std::runtime_error("the offscreen platform is needed to attach screens");
    return reinterpret_cast<F>(function);
}

QJsonObject described(const OffscreenScreen& screen)
{
    const QRect& g = screen.geometry;
    return {{"name", screen.name}, {"x", g.x()}, {"y", g.y()}, {"width", g.width()},
            {"height", g.height()}};
}

} // namespace

void attachScreens(const QList<OffscreenScreen>& screens)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QJsonObject configuration = hook<GetConfiguration>(native, "configuration")(native);
    QJsonArray wanted;
    for (const auto& screen : screens)
        wanted.append(described(screen));
    // Add before removing, so Qt is never left without a screen; the new
    // primary goes first.
    QJsonArray both = wanted;
    for (const auto& old : configuration.value("screens").toArray()) {
        const QString name = old.toObject().value("name").toString();
        if (std::none_of(screens.begin(), screens.end(),
                         [&](const OffscreenScreen& s) { return s.name == name; }))
            both.append(old);
    }
    const auto set = hook<SetConfiguration>(native, "setConfiguration");
    configuration["screens"] = both;
    set(configuration, native);
    configuration["screens"] = wanted;
    set(configuration, native);
}

} // namespace lumatra::testing
