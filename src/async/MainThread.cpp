#include "MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace lumatra::MainThread {

namespace {
std::atomic<int> queued{0};
}

void post(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    ++queued;
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work)] {
            --queued;
            work();
        },
        Qt::QueuedConnection);
}

int pending()
{
    return queued;
}

bool isCurrent()
{
    auto* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

} // namespace lumatra::MainThread
