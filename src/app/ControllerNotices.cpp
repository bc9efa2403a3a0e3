#include "ControllerNotices.h"

#include "controller/MirrorModel.h"
#include "desktop/DesktopNotifications.h"

namespace lumatra {

void relayControllerNotices(MirrorModel& model, DesktopNotifications& notifications)
{
    QObject::connect(&model, &MirrorModel::noticed, &notifications,
                     [&model, &notifications](const MirrorNotice& notice) {
                         if (notice.kind == MirrorNotice::withdrawn) {
                             notifications.withdraw();
                             return;
                         }
                         if (!model.showNotifications())
                             return;
                         const auto [summary, body] = model.noticeText(notice);
                         notifications.show(summary, body);
                     });
}

} // namespace lumatra
