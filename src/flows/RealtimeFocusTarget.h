#pragma once

#include "input/AccessibilityReader.h"
#include "input/FocusedElementIdentity.h"
#include "input/InputSessionLease.h"

#include <QString>
#include <functional>
#include <optional>

namespace quill {

/// Where a realtime result may be written: the focused text element read through accessibility (with
/// the input session when it was current), or, where no element can be read, the input session alone.
/// Copyable value. Main thread.
class RealtimeFocusTarget {
public:
    using LeaseProvider = std::function<std::optional<InputSessionLease>()>;
    using LeaseValidator = std::function<bool(const InputSessionLease&)>;

    [[nodiscard]] static RealtimeFocusTarget accessibility(FocusedElementIdentity identity,
                                                           std::optional<InputSessionLease> lease,
                                                           LeaseValidator validator);
    [[nodiscard]] static RealtimeFocusTarget eventSession(InputSessionLease lease, LeaseValidator validator);

    /// What the word gesture finds at the focus.
    struct Capture;

    /// The target at the word gesture: none for a sensitive field, a field with a selection, a focus keys
    /// typed blind must not go to (`AccessibilityReader::blindKeysRefusal`, as for the sentence gesture),
    /// or a field that cannot be read while no current input session is known.
    [[nodiscard]] static Capture capture(AccessibilityReader& reader, const LeaseProvider& leaseProvider,
                                         const LeaseValidator& leaseValidator);

    [[nodiscard]] bool isEventSession() const { return !m_identity.has_value(); }
    [[nodiscard]] const std::optional<FocusedElementIdentity>& identity() const { return m_identity; }
    [[nodiscard]] const std::optional<InputSessionLease>& lease() const { return m_lease; }

    /// Whether the focus is still there: the element still focused (or unreadable for the moment while
    /// the input session holds), or the input session still current.
    [[nodiscard]] bool focusHolds(AccessibilityReader& reader) const;

private:
    RealtimeFocusTarget(std::optional<FocusedElementIdentity> identity,
                        std::optional<InputSessionLease> lease, LeaseValidator validator)
        : m_identity(std::move(identity))
        , m_lease(lease)
        , m_validator(std::move(validator)) {}

    [[nodiscard]] bool leaseHolds() const { return m_lease && m_validator && m_validator(*m_lease); }

    std::optional<FocusedElementIdentity> m_identity;
    std::optional<InputSessionLease> m_lease;
    LeaseValidator m_validator;
};

struct RealtimeFocusTarget::Capture {
    std::optional<RealtimeFocusTarget> target;
    /// There is no target because the application's focus rests on something that takes no text, or
    /// because it is on the accessibility bus but did not tell its focus in time, or names none.
    std::optional<AccessibilityReader::NonTextFocus> refusedFocus;
    /// The field's text before the caret, when the field was read.
    std::optional<QString> textBeforeCaret;
};

} // namespace quill
