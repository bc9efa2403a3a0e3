#pragma once

#include <functional>

namespace lumatra::MainThread {

// Queues `work` on the main thread's event loop; safe to call from any thread.
// Work queued after the application object is gone is dropped.
void post(std::function<void()> work);

// How much posted work has not run yet.
int pending();

// True on the thread that owns the application object.
bool isCurrent();

} // namespace lumatra::MainThread
