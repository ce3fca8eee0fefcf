#pragma once

#include "core/async/Clock.h"
#include "platform/AXError.h"
#include "platform/AccessibilityElement.h"
#include "platform/Workspace.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <mutex>
#include <optional>

namespace quill {

class Accessibility;
class Logger;
class SecureInput;

/// Why the focused field could not be found or read, written without any text of the field and at most
/// once per process every 10 s (both kinds of line together).
class AccessibilityFailureDiagnostics {
public:
    struct Environment {
        Accessibility& accessibility;
        const Workspace& workspace;
        const SecureInput& secureInput;
        const Clock& clock;
    };

    /// Length of the sampling window per process.
    static constexpr Nanoseconds kSampleWindow = std::chrono::seconds(10);
    /// Time-out of the diagnostics' own reads.
    static constexpr Nanoseconds kReadTimeout = std::chrono::milliseconds(300);

    AccessibilityFailureDiagnostics(Environment environment, Logger& logger);

    /// True when a line for `application` (key: its pid, 0 without one) may be written now; records it.
    [[nodiscard]] bool shouldSampleDiagnostic(const std::optional<RunningApplication>& application);
    /// "front_app_bundle", "front_process_id" and, with an application, "app_version" and "app_build".
    [[nodiscard]] QVariantMap appVersionContext(const std::optional<RunningApplication>& application) const;

    /// No focused element was found.
    void logFocusedElementFailure(const QString& stage, AXError systemWideError, bool systemWideValuePresent);
    /// An element was found but one of its reads failed. The element's role and subrole are read with
    /// that read's `timeout`: an application too busy to answer it is not waited on longer for a log line.
    void logFocusedTextFailure(const QString& stage, std::optional<AXError> error,
                               const AccessibilityElement& element, std::int32_t processID,
                               std::optional<bool> valuePresent, Nanoseconds timeout);

private:
    Environment m_env;
    Logger& m_logger;
    std::mutex m_sampleLock;
    QHash<qint64, Nanoseconds> m_lastSampleByProcess;
};

} // namespace quill
