#include "MirrorWindowPlacement.h"

#include "desktop/displays/SecondaryDisplay.h"

#include <algorithm>

namespace lumatra::MirrorWindowPlacement {

std::optional<DisplayRecord> display(const DisplayLayout& layout, std::optional<quint32> last)
{
    if (last) {
        for (const auto& screen : SecondaryDisplay::screens(layout.displays)) {
            if (screen.number == *last)
                return screen;
        }
    }
    return SecondaryDisplay::preferredScreen(layout);
}

QStringList arguments(const QRect& bounds)
{
    const int height = std::clamp(bounds.height() - 150, 360, 900);
    return {QStringLiteral("--window-x=%1").arg(bounds.x() + 42),
            QStringLiteral("--window-y=%1").arg(bounds.y() + 68),
            QStringLiteral("--window-height=%1").arg(height)};
}

} // namespace lumatra::MirrorWindowPlacement
