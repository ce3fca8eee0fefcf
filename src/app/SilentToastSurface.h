#pragma once

#include "core/async/MainThread.h"
#include "replacement/ToastSurface.h"

namespace quill {

/// A toast window that draws nothing, for builds without the toast window: the toasts' timing and
/// generations run as usual.
class SilentToastSurface final : public ToastSurface {
public:
    [[nodiscard]] bool isBuilt() const override { return m_built; }
    void build() override { m_built = true; }
    void apply(const ToastContent&, int) override {}
    void fadeIn() override {}
    void fadeOut(std::function<void()> completion) override { postToMain(std::move(completion)); }
    void release() override { m_built = false; }

private:
    bool m_built = false;
};

} // namespace quill
