#pragma once

#include "input/ModifierTransition.h"
#include "platform/TapEvent.h"
#include "platform/Workspace.h"
#include "settings/SpaceGestureMode.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace quill {

class DesktopDiagnosticTrace;
class SecureInput;

/// The event tap's records in the diagnostic trace and its two event counters. Nothing is recorded or
/// counted while the trace is off, secure input is on or a sensitive application is frontmost.
class EventTapDiagnostics {
public:
    using SensitiveApplicationCheck = std::function<bool(const QString& bundleIdentifier)>;

    EventTapDiagnostics(DesktopDiagnosticTrace& trace, const Workspace& workspace,
                        const SecureInput& secureInput);

    /// Further applications to treat as sensitive; the context-safety policy's always are.
    void setSensitiveApplicationCheck(SensitiveApplicationCheck check) { m_isSensitive = std::move(check); }
    /// True when `application` has a bundle identifier that names a sensitive application.
    [[nodiscard]] bool isSensitive(const std::optional<RunningApplication>& application) const;

    /// Counts a key press or a flags change.
    void countEvent(const TapEvent& event);
    /// "diagnostics.tap_disabled" with "timeout" or "user_input".
    void recordTapDisabled(TapEvent::Type type);
    /// "diagnostics.space", only for a Space key press.
    void recordSpace(const TapEvent& event, const QString& reason,
                     const std::optional<QString>& inputSourceID, std::optional<double> intervalMS,
                     std::uint64_t activitySequence, SpaceGestureMode mode);
    /// "diagnostics.modifier".
    void recordModifier(const ModifierTransition& transition, bool recognized, bool hotkeyRecording);

    [[nodiscard]] std::uint64_t keyDownCount() const { return m_keyDownCount; }
    [[nodiscard]] std::uint64_t modifierEventCount() const { return m_modifierCount; }

    /// The raw name of a modifier: "command", "option", "control", "shift".
    [[nodiscard]] static QString modifierName(ModifierKey key);

private:
    /// The frontmost application when recording is allowed; nothing (outer) when it is not.
    [[nodiscard]] std::optional<std::optional<RunningApplication>> recordableFrontmost() const;
    [[nodiscard]] static QString bundleOf(const std::optional<RunningApplication>& application);

    DesktopDiagnosticTrace& m_trace;
    const Workspace& m_workspace;
    const SecureInput& m_secureInput;
    SensitiveApplicationCheck m_isSensitive;
    std::uint64_t m_keyDownCount = 0;
    std::uint64_t m_modifierCount = 0;
};

} // namespace quill
