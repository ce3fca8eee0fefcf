#pragma once

#include "replacement/ToastContent.h"

#include <functional>

namespace quill {

/// The one toast window as the toast controller drives it: a borderless, click-through card above all
/// windows at the bottom centre of the main screen that never takes focus. Main thread only.
class ToastSurface {
public:
    virtual ~ToastSurface() = default;

    /// Whether the window exists.
    [[nodiscard]] virtual bool isBuilt() const = 0;
    /// Builds the window when there is none; it may fail (then `isBuilt()` stays false).
    virtual void build() = 0;
    /// Renders `content` on a card `cardWidth` wide, sizes the window to it and places it.
    virtual void apply(const ToastContent& content, int cardWidth) = 0;
    /// Brings the window to the front without activating the application and fades it in from
    /// transparent over 0.22 s.
    virtual void fadeIn() = 0;
    /// Fades the window out over 0.25 s, then calls `completion` on the main thread. A fade-in started
    /// meanwhile does not stop the completion from being called.
    virtual void fadeOut(std::function<void()> completion) = 0;
    /// Hides the window and releases it with its view.
    virtual void release() = 0;
};

} // namespace quill
