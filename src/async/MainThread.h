#pragma once

#include <functional>

namespace lumatra::MainThread {

// Queues `work` on the main thread's event loop; safe to call from any thread.
// Work queued after the application object is gone is dropped.
void post(std::function<void()> work);

// Runs `work` once the event-loop callback now running (see CallbackScope)
// has returned, before the loop waits again; outside such a callback, as
// `post`. Either way never inside the caller, but a flow woken by a watched
// descriptor goes on in the same turn of the loop, with no wake-up of its
// own. Main thread only.
void afterCallback(std::function<void()> work);

// Marks one event-loop callback (a watched descriptor's) while it runs. When
// the scope ends, the work queued with afterCallback meanwhile runs in order,
// and so does the work that work queues in turn.
class CallbackScope {
public:
    CallbackScope();
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

// How much posted work has not run yet.
int pending();

// True on the thread that owns the application object.
bool isCurrent();

} // namespace lumatra::MainThread
