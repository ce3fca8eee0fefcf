#pragma once

#include "core/async/Clock.h"

#include <functional>
#include <memory>

namespace quill {

/// One timer per clock for everything drawn frame by frame. Each view ticks on the multiples of its
/// own frame period counted from the clock's origin, so views animating together tick on the same turn
/// of the event loop and the window paints and flushes once for all of them, not once per view. The
/// timer runs only while someone listens. Main thread only; listeners must not outlive their clock.
class FrameBeat {
public:
    /// A listener; dropping it stops its ticks.
    class Listener {
    public:
        virtual ~Listener() = default;
    };

    /// When a listener ticks among those due on the same beat.
    enum class Order {
        /// In the order the listeners came.
        normal,
        /// After every normal listener: a view that paints its frame at once (QWidget::repaint) ticks
        /// last, so its window paints what the others marked for update in the same pass.
        last,
    };

    /// Calls `tick` at every multiple of `period` on `clock`'s uptime from the next one on, until the
    /// returned listener is dropped.
    [[nodiscard]] static std::unique_ptr<Listener>
    listen(Clock& clock, Nanoseconds period, std::function<void()> tick, Order order = Order::normal);
};

} // namespace quill
