#include "MirrorNotices.h"

namespace lumatra {

std::optional<MirrorNotice> MirrorNotices::mirrorLost(const QString& phone)
{
    if (recovering_)
        return std::nullopt;
    recovering_ = true;
    shown_ = true;
    return MirrorNotice{MirrorNotice::lost, phone, std::nullopt};
}

std::optional<MirrorNotice> MirrorNotices::mirrorStarted(const QString& phone)
{
    if (!recovering_)
        return std::nullopt;
    recovering_ = false;
    return MirrorNotice{MirrorNotice::back, phone, std::nullopt};
}

std::optional<MirrorNotice> MirrorNotices::failed(MirrorError error)
{
    if (!recovering_)
        return std::nullopt;
    recovering_ = false;
    return MirrorNotice{MirrorNotice::stopped, QString(), error};
}

std::optional<MirrorNotice> MirrorNotices::paired(const QString& phone)
{
    // News of its own: closing the mirror later does not make it stale.
    recovering_ = false;
    shown_ = false;
    return MirrorNotice{MirrorNotice::paired, phone, std::nullopt};
}

std::optional<MirrorNotice> MirrorNotices::closedByUser()
{
    const bool stale = shown_;
    recovering_ = false;
    shown_ = false;
    if (!stale)
        return std::nullopt;
    return MirrorNotice{MirrorNotice::withdrawn, QString(), std::nullopt};
}

} // namespace lumatra
