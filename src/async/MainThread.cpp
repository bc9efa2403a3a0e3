#include "MainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace lumatra::MainThread {

void post(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool isCurrent()
{
    auto* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

} // namespace lumatra::MainThread
