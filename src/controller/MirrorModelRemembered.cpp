#include "MirrorModel.h"

namespace lumatra {

// Placeholders until the remembered-phone search lands.

std::optional<QString> MirrorModel::rememberedGUID() const
{
    return std::nullopt;
}

Task<MirrorModel::SearchPass> MirrorModel::rememberedDevice()
{
    throw MirrorError(MirrorError::identityNeeded);
    co_return SearchPass{};
}

Task<void> MirrorModel::open(WirelessDevice, std::optional<QString>, bool, bool)
{
    throw MirrorError(MirrorError::mirrorFailed);
    co_return;
}

void MirrorModel::openRemembered()
{
    perform(QStringLiteral("status.finding"), []() -> Task<void> {
        throw MirrorError(MirrorError::noDevice);
        co_return;
    });
}

} // namespace lumatra
