#include "input/AXBackendExecutor.h"

#include "core/async/MainThread.h"
#include "core/async/SerialQueue.h"

#include <coroutine>
#include <optional>

namespace quill {

namespace {

/// Hands the end of one call to the one coroutine awaiting it.
struct CallState {
    bool done = false;
    std::coroutine_handle<> waiter;

    void finish() {
        done = true;
        if (auto handle = std::exchange(waiter, {})) {
            handle.resume();
        }
    }
};

struct CallAwaiter {
    std::shared_ptr<CallState> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace

AXBackendExecutor AXBackendExecutor::offMainThread() {
    return AXBackendExecutor(std::make_shared<SerialQueue>(QStringLiteral("ax-resolver")));
}

AXBackendExecutor AXBackendExecutor::inlineCalls() {
    return AXBackendExecutor(nullptr);
}

void AXBackendExecutor::post(std::function<void()> call, std::function<void()> done) const {
    if (!m_queue) {
        call();
        done();
        return;
    }
    m_queue->async([call = std::move(call), done = std::move(done)]() mutable {
        call();
        postToMain(std::move(done));
    });
}

QCoro::Task<void> AXBackendExecutor::run(std::function<void()> call) const {
    auto state = std::make_shared<CallState>();
    post(std::move(call), [state] { state->finish(); });
    // A named awaiter: GCC 12 destroys a braced temporary awaiter twice.
    CallAwaiter awaiter{state};
    co_await awaiter;
}

} // namespace quill
