#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace lumatra::testing {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    // Conditions may change without an event (a file appears, a process goes),
    // so the loop also wakes on a short tick.
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Blocks until an event (at the latest the tick) arrives; the overload
        // with a time limit would not block at all and spin instead.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace lumatra::testing
