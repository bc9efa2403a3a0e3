#include "MainThread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <deque>

namespace lumatra::MainThread {

namespace {
std::atomic<int> queued{0};

// Main thread only, like the callbacks that fill it.
int callbackDepth = 0;
std::deque<std::function<void()>>& afterCallbackWork()
{
    static std::deque<std::function<void()>> work;
    return work;
}
} // namespace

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

void afterCallback(std::function<void()> work)
{
    if (callbackDepth == 0)
        post(std::move(work));
    else
        afterCallbackWork().push_back(std::move(work));
}

CallbackScope::CallbackScope() { ++callbackDepth; }

CallbackScope::~CallbackScope()
{
    // Still inside the scope: what this work queues runs here too. A nested
    // scope (a callback in a nested event loop) runs whatever is queued, as
    // posted work would run there.
    auto& work = afterCallbackWork();
    while (!work.empty()) {
        auto next = std::move(work.front());
        work.pop_front();
        next();
    }
    --callbackDepth;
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
