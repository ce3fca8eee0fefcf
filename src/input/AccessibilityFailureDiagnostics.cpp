#include "input/AccessibilityFailureDiagnostics.h"

#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"
#include "platform/SecureInput.h"

#include <QSet>

namespace quill {

namespace {

const QSet<QString>& knownAXRoles() {
    static const QSet<QString> roles{ax::kRoleApplication, ax::kRoleComboBox, ax::kRoleGroup,
                                     ax::kRoleStaticText,  ax::kRoleTextArea, ax::kRoleTextField,
                                     ax::kRoleWebArea,     ax::kRoleWindow};
    return roles;
}

const QSet<QString>& knownAXSubroles() {
    static const QSet<QString> subroles{ax::kSubroleSearchField, ax::kRoleSecureTextField,
                                        ax::kSubroleStandardTextArea};
    return subroles;
}

QString orUnknown(const QString& value) {
    return value.isEmpty() ? QStringLiteral("unknown") : value;
}

} // namespace

AccessibilityFailureDiagnostics::AccessibilityFailureDiagnostics(Environment environment, Logger& logger)
    : m_env(environment)
    , m_logger(logger) {}

bool AccessibilityFailureDiagnostics::shouldSampleDiagnostic(
    const std::optional<RunningApplication>& application) {
    const qint64 key = application ? application->pid : 0;
    const auto now = m_env.clock.uptime();
    std::lock_guard lock(m_sampleLock);
    m_lastSampleByProcess.removeIf([&](const auto& entry) { return now - entry.value() >= kSampleWindow; });
    if (m_lastSampleByProcess.contains(key)) {
        return false;
    }
    m_lastSampleByProcess.insert(key, now);
    return true;
}

QVariantMap AccessibilityFailureDiagnostics::appVersionContext(
    const std::optional<RunningApplication>& application) const {
    if (!application) {
        return {{QStringLiteral("front_app_bundle"), QStringLiteral("unknown")},
                {QStringLiteral("front_process_id"), 0}};
    }
    const auto version = m_env.workspace.applicationVersion(application->pid);
    return {{QStringLiteral("front_app_bundle"), orUnknown(application->bundleIdentifier)},
            {QStringLiteral("front_process_id"), application->pid},
            {QStringLiteral("app_version"), orUnknown(version ? version->version : QString())},
            {QStringLiteral("app_build"), orUnknown(version ? version->build : QString())}};
}

void AccessibilityFailureDiagnostics::logFocusedElementFailure(const QString& stage, AXError systemWideError,
                                                               bool systemWideValuePresent) {
    const auto application = m_env.workspace.frontmostApplication();
    if (!shouldSampleDiagnostic(application)) {
        return;
    }
    auto context = appVersionContext(application);
    context.insert(QStringLiteral("ax_stage"), stage);
    context.insert(QStringLiteral("system_focus_error"), code(systemWideError));
    context.insert(QStringLiteral("system_focus_present"), systemWideValuePresent);
    context.insert(QStringLiteral("secure_input"), m_env.secureInput.isSecureEventInputEnabled());
    if (application) {
        auto& accessibility = m_env.accessibility;
        const auto appElement = accessibility.applicationElement(application->pid);
        const auto focus = accessibility.copyAttribute(appElement, ax::kFocusedUIElement, kReadTimeout);
        context.insert(QStringLiteral("app_focus_error"), code(focus.error));
        context.insert(QStringLiteral("app_focus_present"), focus.value.has_value());
        const std::pair<QString, QString> flags[] = {
            {ax::kManualAccessibility, QStringLiteral("manual_ax")},
            {ax::kEnhancedUserInterface, QStringLiteral("enhanced_ui")},
        };
        for (const auto& [attribute, prefix] : flags) {
            const auto read = accessibility.copyAttribute(appElement, attribute, kReadTimeout);
            context.insert(prefix + QStringLiteral("_error"), code(read.error));
            if (read.value && read.value->boolean()) {
                context.insert(prefix + QStringLiteral("_enabled"), *read.value->boolean());
            }
        }
    }
    m_logger.write(LogLevel::Info, QStringLiteral("[ax-diagnostic] focused element unavailable"), context,
                   true);
}

void AccessibilityFailureDiagnostics::logFocusedTextFailure(
    const QString& stage, std::optional<AXError> error, const AccessibilityElement& element,
    std::int32_t processID, std::optional<bool> valuePresent, Nanoseconds timeout) {
    auto application = m_env.workspace.runningApplication(processID);
    if (!application) {
        application = m_env.workspace.frontmostApplication();
    }
    if (!shouldSampleDiagnostic(application)) {
        return;
    }
    auto context = appVersionContext(application);
    context.insert(QStringLiteral("ax_stage"), stage);
    if (error) {
        context.insert(QStringLiteral("attribute_error"), code(*error));
    }
    if (valuePresent) {
        context.insert(QStringLiteral("attribute_present"), *valuePresent);
    }
    const auto describe = [&](const QString& attribute, const QSet<QString>& known, const QString& name) {
        const auto read = m_env.accessibility.copyAttribute(element, attribute, timeout);
        const auto text = read.error == AXError::success && read.value ? read.value->string() : std::nullopt;
        context.insert(QStringLiteral("ax_") + name,
                       text && known.contains(*text) ? *text : QStringLiteral("unknown"));
        context.insert(name + QStringLiteral("_present"), text.has_value());
        context.insert(name + QStringLiteral("_length"), text ? text::graphemeCount(*text) : 0);
    };
    describe(ax::kRole, knownAXRoles(), QStringLiteral("role"));
    describe(ax::kSubrole, knownAXSubroles(), QStringLiteral("subrole"));
    m_logger.write(LogLevel::Info, QStringLiteral("[ax-diagnostic] focused text unavailable"), context, true);
}

} // namespace quill
