#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <functional>
#include <optional>

namespace quill {

/// The change between the tutorial's two screens, the input-source gate and the practice content. The
/// screen going away and the one coming in move together along the page-slide curve: the gate fades
/// while scaling between 0.985 and full size about its centre; the practice content fades while moving
/// in from, or out to, the trailing edge.
class TutorialStageTransition {
public:
    enum class Screen { gate, practice };

    static constexpr double kSeconds = 0.34;
    static constexpr double kGateScale = 0.985;

    /// How a screen is drawn now: `offset` is a fraction of the width towards the trailing edge.
    struct Look {
        double opacity = 0.0;
        double scale = 1.0;
        double offset = 0.0;
    };

    TutorialStageTransition(Clock& clock, Screen initial);

    /// Moves to `screen`, at once unless `animated` (the caller checks reduced motion).
    void show(Screen screen, bool animated);
    [[nodiscard]] Screen current() const { return m_current; }
    /// The screen still going away, while the change runs.
    [[nodiscard]] std::optional<Screen> leaving() const;
    [[nodiscard]] bool isShowing(Screen screen) const { return screen == m_current || leaving() == screen; }
    [[nodiscard]] Look lookOf(Screen screen) const;
    /// 0 the change has just begun … 1 done.
    [[nodiscard]] const ClockAnimation& progress() const { return m_progress; }
    /// Called after every step of the change.
    void setOnFrame(std::function<void()> onFrame) { m_onFrame = std::move(onFrame); }

private:
    Screen m_current;
    Screen m_previous;
    ClockAnimation m_progress;
    std::function<void()> m_onFrame;
};

} // namespace quill
