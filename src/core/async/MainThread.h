#pragma once

#include <chrono>
#include <functional>

namespace quill {

/// Runs `work` on the main (GUI) thread on a later event-loop turn, from any thread.
void postToMain(std::function<void()> work);

/// How many posted work items have not run yet (the virtual clock uses it to settle).
[[nodiscard]] int pendingMainThreadPosts();

/// Runs posted work, and the work it posts in turn, until none is left or `limit` has passed; true when
/// none is left. On the way out, after the event loop: cancelled work ends on such later turns.
[[nodiscard]] bool drainMainThreadPosts(std::chrono::milliseconds limit);

/// True on the thread that owns the QCoreApplication.
[[nodiscard]] bool isMainThread();

} // namespace quill
