#include "MirrorModel.h"

namespace lumatra {

// Placeholders until the pairing and manual-connection flows land.

Task<void> MirrorModel::preparePairingDiscovery()
{
    co_return;
}

std::optional<QString> MirrorModel::normalizedPairingCode(const QString&)
{
    return std::nullopt;
}

bool MirrorModel::hasValidPairingCode() const
{
    return normalizedPairingCode(code_).has_value();
}

void MirrorModel::pair()
{
    perform(QStringLiteral("status.pairing"), []() -> Task<void> {
        throw MirrorError(MirrorError::invalidCode);
        co_return;
    });
}

void MirrorModel::connectManually()
{
    perform(QStringLiteral("status.finding"), []() -> Task<void> {
        throw MirrorError(MirrorError::invalidAddress);
        co_return;
    });
}

void MirrorModel::openKeyboardSettings() {}

} // namespace lumatra
