#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace quill {

class SerialQueue;

/// Where the target resolver's backend calls run. Each call may block up to its messaging time-out
/// against a hung application, so by default they run one after another on a thread of their own and
/// the caller resumes on the main thread: the key listener, which shares that thread, never waits on
/// them. `inlineCalls()` runs them at once on the caller's thread, for a simulated desktop whose calls
/// are instant and whose tests must stay deterministic. Copies share one thread.
class AXBackendExecutor {
public:
    /// A thread of its own, named "ax-resolver".
    [[nodiscard]] static AXBackendExecutor offMainThread();
    [[nodiscard]] static AXBackendExecutor inlineCalls();

    /// Runs `call` off the main thread, then `done` on the main thread (both at once when inline).
    void post(std::function<void()> call, std::function<void()> done) const;
    /// `post`, awaited: resumes on the main thread after `call` has run.
    [[nodiscard]] QCoro::Task<void> run(std::function<void()> call) const;

    [[nodiscard]] bool isInline() const { return m_queue == nullptr; }

private:
    explicit AXBackendExecutor(std::shared_ptr<SerialQueue> queue)
        : m_queue(std::move(queue)) {}

    std::shared_ptr<SerialQueue> m_queue;
};

} // namespace quill
