#pragma once

#include <functional>

namespace quill {

/// Watches whether the machine has a usable network path.
class NetworkPathMonitor {
public:
    /// Called on the main thread with whether the path is usable: once when watching starts and on every
    /// change the platform reports (a repeated value is reported again).
    using UpdateHandler = std::function<void(bool usable)>;

    virtual ~NetworkPathMonitor() = default;
    /// Starts watching; destroying the monitor stops it and no update follows.
    virtual void start(UpdateHandler onUpdate) = 0;
};

} // namespace quill
