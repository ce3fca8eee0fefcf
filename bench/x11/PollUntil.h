#pragma once

#include <chrono>
#include <functional>
#include <thread>

/// Looks at `condition` every `interval` until it holds (true) or `timeout` passed (false). Benchmarks
/// watch other processes' files and windows, which tell nothing when they change.
inline bool pollUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration timeout,
                      std::chrono::microseconds interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
    return true;
}
