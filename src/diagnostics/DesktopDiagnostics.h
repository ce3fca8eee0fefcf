#pragma once

#include "core/Result.h"
#include "core/async/Clock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/DesktopDiagnosticTrace.h"

#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace quill {

class PermissionProbes;
class SecureInput;
class Workspace;

/// The enhanced-diagnostics switch. While on, the diagnostic trace records, and once a state provider
/// is installed a sampler adds the application's state and the desktop around it every second. The
/// switch survives restarts (defaults key "diagnostics.desktop.enabled"); the recorded events do not.
/// Main thread only.
class DesktopDiagnostics final : public QObject {
    Q_OBJECT
public:
    using Provider = std::function<QVariantMap()>;

    static constexpr auto kEnabledKey = "diagnostics.desktop.enabled";

    /// Reads the stored switch and sets the trace to it; starts no sampler. `defaults`, `trace` and
    /// `clock` must outlive the object.
    DesktopDiagnostics(DefaultsStore& defaults, DesktopDiagnosticTrace& trace, Clock& clock,
                       Provider environment);
    ~DesktopDiagnostics() override;

    [[nodiscard]] bool isEnabled() const { return m_isEnabled; }
    /// Switches the mode; false when it already is so. When the file does not take the switch the mode
    /// stays as it was (what the next start loads), and the error names the file and the cause.
    [[nodiscard]] Result<bool, QString> setEnabled(bool enabled);

    /// Installs the application's state; with the mode on, sampling starts at once.
    void setStateProvider(Provider provider);

    /// Records one "diagnostics.state" sample when the mode is on.
    void sample(const QString& reason);
    /// Records that the user reported a problem, when the mode is on.
    void markProblem();

    /// The desktop facts of every sample, read when called: "secure_input", "ax" (the last definite
    /// answer of a reading that never blocks; false before the first), "front_app_bundle" ("unknown"
    /// without a frontmost application) and "front_process_id" (0 then). The three sources must outlive
    /// the returned function.
    [[nodiscard]] static Provider runtimeEnvironment(const SecureInput& secureInput, PermissionProbes& probes,
                                                     const Workspace& workspace);

Q_SIGNALS:
    void enabledChanged(bool enabled);

private:
    void updateTimer();

    bool m_isEnabled = false;
    DefaultsStore& m_defaults;
    DesktopDiagnosticTrace& m_trace;
    Clock& m_clock;
    Provider m_environment;
    std::unique_ptr<RepeatingTimer> m_timer;
    Provider m_stateProvider;
};

} // namespace quill
