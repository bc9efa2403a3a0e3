#include "ControllerEvents.h"

#include "controller/MirrorModel.h"
#include "desktop/ConnectionEvents.h"

#include <QPointer>

namespace lumatra {

void startControllerEvents(ConnectionEvents& events, MirrorModel& model)
{
    QPointer<MirrorModel> weak = &model;
    const bool started = events.start({[weak] {
                                           if (weak)
                                               weak->willSleep();
                                       },
                                       [weak] {
                                           if (weak)
                                               weak->didWake();
                                       },
                                       [weak](bool usable) {
                                           if (weak)
                                               weak->networkChanged(usable);
                                       }});
    if (!started)
        return;
    events.setMirrorWanted(model.wantsMirror());
    // The connection goes with either object.
    QObject::connect(&model, &MirrorModel::changed, &events,
                     [&events, weak](MirrorModel::Property property) {
                         if (weak && property == MirrorModel::Property::wantsMirror)
                             events.setMirrorWanted(weak->wantsMirror());
                     });
}

} // namespace lumatra
