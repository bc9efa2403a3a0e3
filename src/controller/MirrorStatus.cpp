#include "MirrorStatus.h"

namespace lumatra {

MirrorStatus::Kind MirrorStatus::kind() const
{
    switch (case_) {
    case ready:
    case firstConnection: return Kind::idle;
    case finding:
    case findingPairing:
    case pairing:
    case reconnecting: return Kind::working;
    case mirroring: return Kind::mirroring;
    case waitingForWake:
    case waitingForNetwork:
    case waitingForPhone: return Kind::waiting;
    case keyboardSettingsFailed:
    case qrTimeout:
    case pairingUnsupported:
    case failed: break;
    }
    return Kind::error;
}

QString MirrorStatus::key() const
{
    switch (case_) {
    case ready: return QStringLiteral("status.ready");
    case firstConnection: return QStringLiteral("status.first_connection");
    case finding: return QStringLiteral("status.finding");
    case findingPairing: return QStringLiteral("status.finding_pairing");
    case pairing: return QStringLiteral("status.pairing");
    case mirroring: return QStringLiteral("status.mirroring");
    case reconnecting: return QStringLiteral("status.reconnecting");
    case waitingForWake: return QStringLiteral("status.waiting_for_wake");
    case waitingForNetwork: return QStringLiteral("status.waiting_for_network");
    case waitingForPhone: return QStringLiteral("status.waiting_for_phone");
    case keyboardSettingsFailed: return QStringLiteral("error.keyboard_settings");
    case qrTimeout: return QStringLiteral("error.qr_timeout");
    case pairingUnsupported: return QStringLiteral("error.pairing_unsupported");
    case failed: break;
    }
    return QLatin1String(error_->key());
}

bool MirrorStatus::describesIdleState() const
{
    return kind() == Kind::idle || case_ == pairingUnsupported ||
           error_ == MirrorError(MirrorError::toolsMissing);
}

} // namespace lumatra
