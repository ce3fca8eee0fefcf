#pragma once

#include "input/ModifierTransition.h"

#include <optional>

namespace quill {

/// Recognises a quick double tap of one modifier key: press and release quickly, then press and release
/// the same physical key again soon after, with no other modifier held. Both limits are inclusive.
class ModifierDoubleTapRecognizer {
public:
    /// `allowedModifier` absent allows all four modifiers.
    ModifierDoubleTapRecognizer(std::optional<ModifierKey> allowedModifier, double maximumTapDuration,
                                double maximumInterval);

    /// The modifier whose double tap `transition` completes (on the second release); else nothing.
    [[nodiscard]] std::optional<ModifierKey> consume(const ModifierTransition& transition);
    /// Forgets the active press and the previous tap.
    void clearState();

    [[nodiscard]] std::optional<ModifierKey> allowedModifier() const { return m_allowedModifier; }
    [[nodiscard]] double maximumTapDuration() const { return m_maximumTapDuration; }
    [[nodiscard]] double maximumInterval() const { return m_maximumInterval; }
    [[nodiscard]] bool isIdle() const { return !m_activePress && !m_previousTap; }

private:
    struct Press {
        ModifierKey modifier;
        keys::KeyCode keyCode;
        double pressedAt;
        bool completesPreviousTap;
    };
    struct Tap {
        ModifierKey modifier;
        keys::KeyCode keyCode;
        double releasedAt;
    };

    std::optional<ModifierKey> m_allowedModifier;
    double m_maximumTapDuration;
    double m_maximumInterval;
    std::optional<Press> m_activePress;
    std::optional<Tap> m_previousTap;
};

} // namespace quill
