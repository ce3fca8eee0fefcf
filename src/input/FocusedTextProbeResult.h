#pragma once

#include "input/FocusedTextProbeSnapshot.h"

#include <optional>
#include <utility>

namespace quill {

/// The outcome of a text probe of the focused field.
class FocusedTextProbeResult {
public:
    enum class Kind {
        available,   ///< the focused field was read
        sensitive,   ///< the target must not be read (secure input, sensitive application, password field)
        unavailable, ///< no readable focused text
    };

    [[nodiscard]] static FocusedTextProbeResult available(FocusedTextProbeSnapshot snapshot) {
        return FocusedTextProbeResult(Kind::available, std::move(snapshot));
    }
    [[nodiscard]] static FocusedTextProbeResult sensitive() {
        return FocusedTextProbeResult(Kind::sensitive, {});
    }
    /// `unanswered`: the field's application did not answer within the read's time (a busy application
    /// with a large field); a read given longer may find it.
    [[nodiscard]] static FocusedTextProbeResult unavailable(bool unanswered = false) {
        FocusedTextProbeResult result(Kind::unavailable, {});
        result.m_unanswered = unanswered;
        return result;
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    /// An `unavailable` result for want of an answer in time.
    [[nodiscard]] bool unanswered() const { return m_unanswered; }
    [[nodiscard]] bool isAvailable() const { return m_kind == Kind::available; }
    /// The snapshot of an `available` result; nothing otherwise.
    [[nodiscard]] const std::optional<FocusedTextProbeSnapshot>& snapshot() const { return m_snapshot; }

    friend bool operator==(const FocusedTextProbeResult&, const FocusedTextProbeResult&) = default;

private:
    FocusedTextProbeResult(Kind kind, std::optional<FocusedTextProbeSnapshot> snapshot)
        : m_kind(kind)
        , m_snapshot(std::move(snapshot)) {}

    Kind m_kind;
    std::optional<FocusedTextProbeSnapshot> m_snapshot;
    bool m_unanswered = false;
};

} // namespace quill
