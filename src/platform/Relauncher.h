#pragma once

namespace quill {

/// Starts a fresh copy of the application and quits this one (after a permission change).
class Relauncher {
public:
    virtual ~Relauncher() = default;
    [[nodiscard]] virtual bool relaunch() = 0;
};

} // namespace quill
