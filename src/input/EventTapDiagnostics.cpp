/*
 * Filters tap events by what may be recorded, then counts them or writes them to the diagnostic
 * trace. `countEvent`, `recordSpace` and `recordModifier` all ask `recordableFrontmost` first and
 * do nothing when it refuses. The application it returns also supplies the bundle and process
 * fields, so the application that was checked is the one that is recorded. The counters only grow;
 * nothing here resets them.
 */
#include "input/EventTapDiagnostics.h"

#include "diagnostics/DesktopDiagnosticTrace.h"
#include "input/ContextSafetyPolicy.h"
#include "platform/SecureInput.h"
#include "settings/RawEnum.h"

namespace quill {

EventTapDiagnostics::EventTapDiagnostics(DesktopDiagnosticTrace& trace, const Workspace& workspace,
                                         const SecureInput& secureInput)
    : m_trace(trace)
    , m_workspace(workspace)
    , m_secureInput(secureInput) {}

// An application that is absent or has no bundle identifier counts as not sensitive. The added
// check can only widen the policy's answer, never overrule it, and may be unset.
bool EventTapDiagnostics::isSensitive(const std::optional<RunningApplication>& application) const {
    if (!application || application->bundleIdentifier.isEmpty()) {
        return false;
    }
    const auto& id = application->bundleIdentifier;
    return ContextSafetyPolicy::isSensitiveApplication(id) || (m_isSensitive && m_isSensitive(id));
}

// The two optional levels mean different things: an empty outer value forbids recording, while an
// engaged outer value holding an empty inner one allows it with no frontmost application. Callers
// must therefore test the outer level before reading the inner one.
std::optional<std::optional<RunningApplication>> EventTapDiagnostics::recordableFrontmost() const {
    if (!m_trace.isEnabled() || m_secureInput.isSecureEventInputEnabled()) {
        return std::nullopt;
    }
    auto frontmost = m_workspace.frontmostApplication();
    if (isSensitive(frontmost)) {
        return std::nullopt;
    }
    return frontmost;
}

QString EventTapDiagnostics::bundleOf(const std::optional<RunningApplication>& application) {
    return application && !application->bundleIdentifier.isEmpty() ? application->bundleIdentifier
                                                                   : QStringLiteral("unknown");
}

QString EventTapDiagnostics::modifierName(ModifierKey key) {
    return rawValue(key);
}

// Other event types leave before the frontmost application is looked up.
void EventTapDiagnostics::countEvent(const TapEvent& event) {
    if (event.type != TapEvent::Type::keyDown && event.type != TapEvent::Type::flagsChanged) {
        return;
    }
    if (!recordableFrontmost()) {
        return;
    }
    if (event.type == TapEvent::Type::keyDown) {
        m_keyDownCount += 1;
    } else {
        m_modifierCount += 1;
    }
}

// This record skips `recordableFrontmost`, as its only field is the reason and names no
// application. Every type except the timeout is written as "user_input", so callers should pass
// only the two disabled types.
void EventTapDiagnostics::recordTapDisabled(TapEvent::Type type) {
    m_trace.record(QStringLiteral("diagnostics.tap_disabled"),
                   {{QStringLiteral("reason"), type == TapEvent::Type::tapDisabledByTimeout
                                                   ? QStringLiteral("timeout")
                                                   : QStringLiteral("user_input")}});
}

void EventTapDiagnostics::recordSpace(const TapEvent& event, const QString& reason,
                                      const std::optional<QString>& inputSourceID,
                                      std::optional<double> intervalMS, std::uint64_t activitySequence,
                                      SpaceGestureMode mode) {
    if (event.type != TapEvent::Type::keyDown || event.keyCode != keys::kSpace) {
        return;
    }
    const auto frontmost = recordableFrontmost();
    if (!frontmost) {
        return;
    }
    // Without a frontmost application the record is still written, with bundle "unknown" and
    // process 0.
    QVariantMap fields{
        {QStringLiteral("reason"), reason},
        {QStringLiteral("front_app_bundle"), bundleOf(*frontmost)},
        {QStringLiteral("front_process_id"), *frontmost ? (*frontmost)->pid : qint64{0}},
        {QStringLiteral("input_source_id"), inputSourceID.value_or(QStringLiteral("unknown"))},
        {QStringLiteral("activity_sequence"), QVariant::fromValue<quint64>(activitySequence)},
        {QStringLiteral("mode"), rawValue(mode)},
    };
    // The field is left out rather than set to 0, so a space with no earlier one to measure from
    // differs from an interval of zero.
    if (intervalMS) {
        fields.insert(QStringLiteral("interval_ms"), *intervalMS);
    }
    m_trace.record(QStringLiteral("diagnostics.space"), fields);
}

void EventTapDiagnostics::recordModifier(const ModifierTransition& transition, bool recognized,
                                         bool hotkeyRecording) {
    const auto frontmost = recordableFrontmost();
    if (!frontmost) {
        return;
    }
    // `transition` and both flags are recorded as given; whether the modifier was recognised is
    // the caller's judgement.
    m_trace.record(QStringLiteral("diagnostics.modifier"),
                   {
                       {QStringLiteral("modifier"), modifierName(transition.modifier)},
                       {QStringLiteral("pressed"), transition.isPressed},
                       {QStringLiteral("conflicting_modifiers"), transition.hasConflictingModifiers},
                       {QStringLiteral("recognized"), recognized},
                       {QStringLiteral("hotkey_recording"), hotkeyRecording},
                       {QStringLiteral("front_app_bundle"), bundleOf(*frontmost)},
                   });
}

} // namespace quill
