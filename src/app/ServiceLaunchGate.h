#pragma once

namespace quill {

/// Services start at most once per process.
struct ServiceLaunchGate {
    bool hasStarted = false;
};

} // namespace quill
