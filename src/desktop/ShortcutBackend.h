#pragma once

#include <functional>

namespace lumatra {

// One way of holding the system-wide key combination (an X11 key grab, the
// desktop portal). Main thread only.
class ShortcutBackend {
public:
    struct Reports {
        // Each press of the combination, from inside the event handler.
        std::function<void()> pressed;
        // The registration was lost, or (for a backend that must ask the
        // desktop first) its answer arrived.
        std::function<void(bool available)> availabilityChanged;
    };

    virtual ~ShortcutBackend() = default;

    // True when the combination is registered, also when it already was.
    // Nothing is left registered when it answers false.
    virtual bool start(const Reports& reports) = 0;
    // Releases everything; safe when nothing is registered.
    virtual void stop() = 0;
};

} // namespace lumatra
