/*
 * Turns each window request into a log line: the preferences and about requests share one helper
 * that writes at info level, while the onboarding request writes its own warning with the mode and
 * the tutorial flag.
 */
#include "app/MissingWindows.h"

#include "diagnostics/Logger.h"

namespace quill {

void MissingWindows::show() {
    missing(QStringLiteral("preferences"));
}

void MissingWindows::showMainPage() {
    missing(QStringLiteral("preferences"));
}

void MissingWindows::showHistoryPage() {
    missing(QStringLiteral("preferences"));
}

void MissingWindows::showAbout() {
    missing(QStringLiteral("about"));
}

// Both arguments are only kept: no method here calls them, so completion is never reported through
// this class.
void MissingWindows::configure(TutorialHooks tutorial, std::function<void()> onComplete) {
    m_tutorial = std::move(tutorial);
    m_onComplete = std::move(onComplete);
}

void MissingWindows::show(AccessibilityOnboardingContext context, bool includesTutorial, OnboardingFocus) {
    m_logger.write(
        LogLevel::Warn, QStringLiteral("onboarding window needed but not available; services not started"),
        {{QStringLiteral("mode"), logName(context)}, {QStringLiteral("tutorial"), includesTutorial}});
}

void MissingWindows::missing(const QString& window) {
    m_logger.write(LogLevel::Info, window + QStringLiteral(" window not available in this build"));
}

} // namespace quill
