#include "flows/RealtimeFocusTarget.h"

#include "input/AccessibilityReader.h"

namespace quill {

namespace {

constexpr Nanoseconds kProbeTimeout = std::chrono::milliseconds(300);

} // namespace

RealtimeFocusTarget RealtimeFocusTarget::accessibility(FocusedElementIdentity identity,
                                                       std::optional<InputSessionLease> lease,
                                                       LeaseValidator validator) {
    return RealtimeFocusTarget(std::move(identity), lease, std::move(validator));
}

RealtimeFocusTarget RealtimeFocusTarget::eventSession(InputSessionLease lease, LeaseValidator validator) {
    return RealtimeFocusTarget(std::nullopt, lease, std::move(validator));
}

RealtimeFocusTarget::Capture RealtimeFocusTarget::capture(AccessibilityReader& reader,
                                                          const LeaseProvider& leaseProvider,
                                                          const LeaseValidator& leaseValidator) {
    const auto validLease = [&]() -> std::optional<InputSessionLease> {
        const auto lease = leaseProvider ? leaseProvider() : std::nullopt;
        if (lease && leaseValidator && leaseValidator(*lease)) {
            return lease;
        }
        return std::nullopt;
    };

    const auto probe = reader.readFocusedTextForProbe(kProbeTimeout);
    switch (probe.kind()) {
    case FocusedTextProbeResult::Kind::sensitive:
        return {};
    case FocusedTextProbeResult::Kind::unavailable: {
        // Keys typed blind are commands where the application says its focus is no text (a list, a button),
        // and may be where it is on the bus but did not tell its focus, or what it is, in time, or names
        // none: the sentence gesture's rule.
        const auto lease = validLease();
        if (auto focus = reader.blindKeysRefusal(lease ? lease->processID : 0, false)) {
            return {
                .target = std::nullopt, .refusedFocus = std::move(focus), .textBeforeCaret = std::nullopt};
        }
        if (lease) {
            return {.target = eventSession(*lease, leaseValidator),
                    .refusedFocus = std::nullopt,
                    .textBeforeCaret = std::nullopt};
        }
        return {};
    }
    case FocusedTextProbeResult::Kind::available:
        break;
    }
    const auto& snapshot = *probe.snapshot();
    if (snapshot.selectionLengthUTF16 != 0) {
        return {};
    }
    return {.target = accessibility(FocusedElementIdentity(snapshot.element, snapshot.processID),
                                    validLease(), leaseValidator),
            .refusedFocus = std::nullopt,
            .textBeforeCaret = snapshot.text.left(snapshot.caretUTF16)};
}

bool RealtimeFocusTarget::focusHolds(AccessibilityReader& reader) const {
    if (!m_identity) {
        return leaseHolds();
    }
    switch (reader.validationResult(*m_identity)) {
    case FocusValidationResult::valid:
        return m_lease ? leaseHolds() : true;
    case FocusValidationResult::deferred:
        return m_lease ? leaseHolds() : false;
    case FocusValidationResult::rejected:
    case FocusValidationResult::sensitive:
        return false;
    }
    return false;
}

} // namespace quill
