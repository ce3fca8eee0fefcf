#pragma once

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>

namespace quill {

/// Where the target resolver's backend calls run. Each call may block up to its messaging time-out
/// against a hung application, so by default they run off the main thread and the caller resumes on the
/// main thread: the key listener, which shares that thread, never waits on them. Calls to one
/// application run one after another on a thread of its own, kept only while it has calls: an
/// application that hangs holds up its own calls, never another's. `inlineCalls()` runs them at once on
/// the caller's thread, for a simulated desktop whose calls are instant and whose tests must stay
/// deterministic. Copies share the threads.
class AXBackendExecutor {
public:
    /// Threads of their own, named "ax-resolver".
    [[nodiscard]] static AXBackendExecutor offMainThread();
    [[nodiscard]] static AXBackendExecutor inlineCalls();

    /// Runs `call` (which talks to process `processID`) off the main thread, then `done` on the main
    /// thread (both at once when inline).
    void post(std::function<void()> call, std::function<void()> done, std::int64_t processID) const;
    /// `post`, awaited: resumes on the main thread after `call` has run.
    [[nodiscard]] QCoro::Task<void> run(std::function<void()> call, std::int64_t processID) const;

    [[nodiscard]] bool isInline() const { return m_lanes == nullptr; }

private:
    class Lanes;

    explicit AXBackendExecutor(std::shared_ptr<Lanes> lanes)
        : m_lanes(std::move(lanes)) {}

    std::shared_ptr<Lanes> m_lanes;
};

} // namespace quill
