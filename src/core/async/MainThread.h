#pragma once

#include <functional>

namespace quill {

/// Runs `work` on the main (GUI) thread on a later event-loop turn, from any thread.
void postToMain(std::function<void()> work);

/// How many posted work items have not run yet (the virtual clock uses it to settle).
[[nodiscard]] int pendingMainThreadPosts();

/// True on the thread that owns the QCoreApplication.
[[nodiscard]] bool isMainThread();

} // namespace quill
