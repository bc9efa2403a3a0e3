#include "MirrorWindowPlacement.h"

#include "displays/SecondaryDisplay.h"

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

QStringList arguments(const DisplayRecord& display)
{
    const auto pixels = [&](int logical) { return qRound(logical * display.devicePixelRatio); };
    const QRect bounds = display.pixelBounds();
    const int height = std::clamp(bounds.height() - pixels(150), pixels(360), pixels(900));
    return {QStringLiteral("--window-x=%1").arg(bounds.x() + pixels(42)),
            QStringLiteral("--window-y=%1").arg(bounds.y() + pixels(68)),
            QStringLiteral("--window-height=%1").arg(height)};
}

QStringList withoutPosition(const QStringList& words)
{
    QStringList kept;
    for (const QString& word : words) {
        if (!word.startsWith(QLatin1String("--window-x=")) &&
            !word.startsWith(QLatin1String("--window-y=")))
            kept << word;
    }
    return kept;
}

} // namespace lumatra::MirrorWindowPlacement
