#include "input/ModifierDoubleTapRecognizer.h"

namespace quill {

ModifierDoubleTapRecognizer::ModifierDoubleTapRecognizer(std::optional<ModifierKey> allowedModifier,
                                                         double maximumTapDuration, double maximumInterval)
    : m_allowedModifier(allowedModifier)
    , m_maximumTapDuration(maximumTapDuration)
    , m_maximumInterval(maximumInterval) {}

void ModifierDoubleTapRecognizer::clearState() {
    m_activePress.reset();
    m_previousTap.reset();
}

std::optional<ModifierKey> ModifierDoubleTapRecognizer::consume(const ModifierTransition& t) {
    if (t.hasConflictingModifiers || (m_allowedModifier && *m_allowedModifier != t.modifier)) {
        clearState();
        return std::nullopt;
    }
    if (t.isPressed) {
        if (m_activePress) {
            clearState();
            return std::nullopt;
        }
        const bool completes = m_previousTap && m_previousTap->modifier == t.modifier &&
                               m_previousTap->keyCode == t.keyCode &&
                               t.timestamp - m_previousTap->releasedAt <= m_maximumInterval;
        if (!completes) {
            m_previousTap.reset();
        }
        m_activePress = Press{t.modifier, t.keyCode, t.timestamp, completes};
        return std::nullopt;
    }
    if (!m_activePress || m_activePress->modifier != t.modifier || m_activePress->keyCode != t.keyCode) {
        clearState();
        return std::nullopt;
    }
    const Press press = *m_activePress;
    m_activePress.reset();
    if (t.timestamp - press.pressedAt > m_maximumTapDuration) {
        m_previousTap.reset();
        return std::nullopt;
    }
    if (press.completesPreviousTap) {
        m_previousTap.reset();
        return t.modifier;
    }
    m_previousTap = Tap{t.modifier, t.keyCode, t.timestamp};
    return std::nullopt;
}

} // namespace quill
