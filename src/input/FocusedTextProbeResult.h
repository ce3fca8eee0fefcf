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
    [[nodiscard]] static FocusedTextProbeResult unavailable() {
        return FocusedTextProbeResult(Kind::unavailable, {});
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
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
};

} // namespace quill
