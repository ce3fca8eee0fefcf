#pragma once

#include "presets/AutomaticRegistrationFailure.h"

#include <optional>

namespace quill {

/// The end of one registration attempt: ready (the installation holds a session) or failed.
class AutomaticRegistrationOutcome {
public:
    [[nodiscard]] static AutomaticRegistrationOutcome ready() { return AutomaticRegistrationOutcome{}; }
    [[nodiscard]] static AutomaticRegistrationOutcome failed(AutomaticRegistrationFailure reason) {
        AutomaticRegistrationOutcome outcome;
        outcome.m_failure = reason;
        return outcome;
    }

    [[nodiscard]] bool isReady() const { return !m_failure.has_value(); }
    /// The reason of a failed attempt; none when ready.
    [[nodiscard]] std::optional<AutomaticRegistrationFailure> failure() const { return m_failure; }

    friend bool operator==(const AutomaticRegistrationOutcome&,
                           const AutomaticRegistrationOutcome&) = default;

private:
    AutomaticRegistrationOutcome() = default;

    std::optional<AutomaticRegistrationFailure> m_failure;
};

} // namespace quill
