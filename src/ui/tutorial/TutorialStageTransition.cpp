/*
 * Drives both screens from one progress value: the current screen is shown by that amount and the
 * leaving one by the remainder. show() swaps the roles and restarts the progress; lookOf() turns
 * it into opacity, scale and offset.
 */
#include "ui/tutorial/TutorialStageTransition.h"

#include "ui/kit/Motion.h"

namespace quill {

TutorialStageTransition::TutorialStageTransition(Clock& clock, Screen initial)
    : m_current(initial)
    , m_previous(initial)
    , m_progress(clock, 1.0) {
    m_progress.setOnFrame([this](double) {
        if (m_onFrame) {
            m_onFrame();
        }
    });
}

void TutorialStageTransition::show(Screen screen, bool animated) {
    if (screen == m_current) {
        return;
    }
    // A change that reverses a running one starts from where the screens stand.
    const double done = m_progress.value();
    m_previous = m_current;
    m_current = screen;
    // With two screens, a change during a run is a reversal. At 0.3 the old screen still shows
    // 0.7, so progress restarts at 0.7 and nothing jumps.
    m_progress.jumpTo(m_progress.isRunning() ? 1.0 - done : 0.0);
    m_progress.animateTo(1.0, animated ? kSeconds : 0.0, motion::kStandardCurve);
}

std::optional<TutorialStageTransition::Screen> TutorialStageTransition::leaving() const {
    if (m_previous == m_current || m_progress.value() >= 1.0) {
        return std::nullopt;
    }
    return m_previous;
}

TutorialStageTransition::Look TutorialStageTransition::lookOf(Screen screen) const {
    double shown = 0.0; // 0 away … 1 in place
    if (screen == m_current) {
        shown = m_progress.value();
    } else if (leaving() == screen) {
        shown = 1.0 - m_progress.value();
    }
    Look look;
    look.opacity = shown;
    if (screen == Screen::gate) {
        // Half shown, the gate's scale is 0.985 + 0.015 × 0.5 = 0.9925.
        look.scale = kGateScale + (1.0 - kGateScale) * shown;
    } else {
        look.offset = 1.0 - shown;
    }
    return look;
}

} // namespace quill
