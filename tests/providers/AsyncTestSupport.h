#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill::test {

/// The result of a coroutine started by `collect`, filled in when it finishes.
template <typename T> using Collected = std::shared_ptr<std::optional<T>>;

namespace detail {
template <typename T> QCoro::Task<void> store(QCoro::Task<T> task, Collected<T> out) {
    *out = co_await std::move(task);
}
} // namespace detail

/// Lets a started coroutine run on its own; its result lands in the returned slot.
template <typename T> Collected<T> collect(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    [[maybe_unused]] auto running = detail::store(std::move(task), out);
    return out;
}

/// Runs the event loop until `done()` holds or `limit` of real time has passed; true when it holds.
/// For real network input/output only; timing that the code under test measures goes through a clock.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(2);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

/// Runs `task` to its end in the event loop; nothing when it takes longer than `limit`.
template <typename T>
std::optional<T> awaitInLoop(QCoro::Task<T> task,
                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    auto out = collect(std::move(task));
    waitUntil([&] { return out->has_value(); }, limit);
    return *out;
}

} // namespace quill::test
