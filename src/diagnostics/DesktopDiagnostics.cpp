#include "diagnostics/DesktopDiagnostics.h"

#include "platform/PermissionProbes.h"
#include "platform/SecureInput.h"
#include "platform/Workspace.h"

#include <memory>
#include <optional>

namespace quill {

using namespace std::chrono_literals;

namespace {

const QString kKey = QString::fromLatin1(DesktopDiagnostics::kEnabledKey);

} // namespace

DesktopDiagnostics::DesktopDiagnostics(DefaultsStore& defaults, DesktopDiagnosticTrace& trace, Clock& clock,
                                       Provider environment)
    : m_isEnabled(defaults.boolean(kKey).value_or(false))
    , m_defaults(defaults)
    , m_trace(trace)
    , m_clock(clock)
    , m_environment(std::move(environment)) {
    m_trace.setEnabled(m_isEnabled);
}

DesktopDiagnostics::~DesktopDiagnostics() = default;

Result<bool, QString> DesktopDiagnostics::setEnabled(bool enabled) {
    if (enabled == m_isEnabled) {
        return false;
    }
    if (auto written = m_defaults.commit({{kKey, enabled}}); !written.ok()) {
        return fail(std::move(written).error());
    }
    if (!enabled) {
        m_trace.record(QStringLiteral("diagnostics.disabled")); // while the trace still records
    }
    m_trace.setEnabled(enabled);
    m_isEnabled = enabled;
    Q_EMIT enabledChanged(enabled);
    if (enabled) {
        m_trace.record(QStringLiteral("diagnostics.enabled"));
    }
    updateTimer();
    return true;
}

void DesktopDiagnostics::setStateProvider(Provider provider) {
    m_stateProvider = std::move(provider);
    updateTimer();
}

void DesktopDiagnostics::updateTimer() {
    m_timer.reset();
    if (!m_isEnabled || !m_stateProvider) {
        return;
    }
    sample(QStringLiteral("mode_started"));
    m_timer = std::make_unique<RepeatingTimer>(m_clock, 1s, [this] { sample(QStringLiteral("heartbeat")); });
}

void DesktopDiagnostics::sample(const QString& reason) {
    if (!m_isEnabled) {
        return;
    }
    QVariantMap fields = m_stateProvider ? m_stateProvider() : QVariantMap{};
    fields.insert(QStringLiteral("reason"), reason);
    if (m_environment) {
        fields.insert(m_environment()); // the desktop's facts win over the provider's
    }
    m_trace.record(QStringLiteral("diagnostics.state"), fields);
}

void DesktopDiagnostics::markProblem() {
    if (!m_isEnabled) {
        return;
    }
    m_trace.record(QStringLiteral("diagnostics.problem_reported"));
    sample(QStringLiteral("problem_reported"));
}

DesktopDiagnostics::Provider DesktopDiagnostics::runtimeEnvironment(const SecureInput& secureInput,
                                                                    PermissionProbes& probes,
                                                                    const Workspace& workspace) {
    // The trust is read without blocking (a busy bus would hold every sample): each sample asks for a new
    // reading, one at a time, and tells the last definite answer, which a desktop that knows it gives at
    // once.
    struct TrustSeen {
        std::optional<bool> trusted;
        bool asking = false;
    };
    auto seen = std::make_shared<TrustSeen>();
    return [&secureInput, &probes, &workspace, seen] {
        const bool secure = secureInput.isSecureEventInputEnabled();
        if (!seen->asking) {
            seen->asking = true;
            probes.readAccessibilityTrust([weak = std::weak_ptr<TrustSeen>(seen)](AccessibilityTrust trust) {
                if (const auto current = weak.lock()) {
                    current->asking = false;
                    if (trust != AccessibilityTrust::unknown) {
                        current->trusted = trust == AccessibilityTrust::granted;
                    }
                }
            });
        }
        const bool trusted = seen->trusted.value_or(false);
        const auto front = workspace.frontmostApplication();
        return QVariantMap{
            {QStringLiteral("secure_input"), secure},
            {QStringLiteral("ax"), trusted},
            {QStringLiteral("front_app_bundle"), front && !front->bundleIdentifier.isEmpty()
                                                     ? front->bundleIdentifier
                                                     : QStringLiteral("unknown")},
            {QStringLiteral("front_process_id"), front ? front->pid : qint64{0}},
        };
    };
}

} // namespace quill
