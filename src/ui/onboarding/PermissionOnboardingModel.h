#pragma once

#include "core/async/Clock.h"
#include "replacement/ToastContent.h"
#include "settings/PermissionStatus.h"
#include "ui/onboarding/AccessibilityOnboardingContext.h"
#include "ui/onboarding/AccessibilityOnboardingState.h"
#include "ui/onboarding/FirstRunTutorialDependencies.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class Logger;
class Opener;
class PermissionManager;
class Relauncher;

/// The logic of one show of the onboarding window: the probes and their once-a-second poll, the state
/// derived from them, the primary action (enable the desktop's accessibility, open its settings,
/// relaunch, start), the hand-over to the tutorial and the completion. Main thread.
class PermissionOnboardingModel final : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        PermissionManager& permissionManager;
        Clock& clock;
        Opener& opener;
        Relauncher& relauncher;
        Logger& logger;
        /// Shows a transient toast (content, seconds).
        std::function<void(const ToastContent&, double)> presentToast;
        /// Ends this process (after a successful relaunch, and the footer's quit button).
        std::function<void()> terminate;
        /// Read whenever a pause starts; null reads the desktop setting.
        std::function<bool()> reduceMotion;
    };

    static constexpr Nanoseconds kPollInterval = std::chrono::seconds(1);
    static constexpr Nanoseconds kTutorialHandOver = std::chrono::milliseconds(800);
    static constexpr Nanoseconds kTutorialHandOverReduced = std::chrono::milliseconds(100);

    /// `tutorial` only for a show that ends in the tutorial; `onComplete` is the show's once-only
    /// completion.
    PermissionOnboardingModel(Dependencies dependencies, AccessibilityOnboardingContext context,
                              std::optional<FirstRunTutorialDependencies> tutorial,
                              std::function<void()> onComplete, QObject* parent = nullptr);
    ~PermissionOnboardingModel() override;

    [[nodiscard]] AccessibilityOnboardingContext context() const { return m_context; }
    [[nodiscard]] AccessibilityOnboardingState state() const;
    [[nodiscard]] PermissionStatus status() const { return m_status; }
    [[nodiscard]] bool hasRequestedAuthorization() const { return m_hasRequestedAuthorization; }
    [[nodiscard]] bool isRelaunching() const { return m_isRelaunching; }
    [[nodiscard]] bool showsTutorial() const { return m_showsTutorial; }
    [[nodiscard]] bool hasTutorial() const { return m_tutorial.has_value(); }
    [[nodiscard]] const std::optional<FirstRunTutorialDependencies>& tutorial() const { return m_tutorial; }
    [[nodiscard]] bool isPolling() const { return m_poll != nullptr; }
    [[nodiscard]] bool isHandingOver() const { return m_handOver != nullptr; }

    [[nodiscard]] static QString title(AccessibilityOnboardingContext context);
    [[nodiscard]] static QString subtitle(AccessibilityOnboardingContext context);
    [[nodiscard]] static QString buttonText(AccessibilityOnboardingState state, bool relaunching);
    [[nodiscard]] static QString statusLine(AccessibilityOnboardingState state);
    /// The Linux step under the card's status.
    [[nodiscard]] static QString cardDetail(AccessibilityOnboardingState state);
    [[nodiscard]] static QString plainLegalAgreementText();
    /// What to do by hand when no settings program of the desktop could be opened; empty until then.
    [[nodiscard]] const QString& settingsHint() const { return m_settingsHint; }
    /// The switch and the command that turn the desktop's accessibility on.
    [[nodiscard]] static QString manualSettingsHint();

    /// The permission content came on screen: probe now, then once a second.
    void appear();
    /// The window went away: the poll and a pending hand-over stop.
    void disappear();
    /// Reads both permissions (the key listener only when accessibility is on) without blocking; the
    /// state follows when the answer comes.
    void refreshStatus();
    /// The primary button and Return.
    void handlePrimaryAction();
    /// The tutorial's end, or "开始使用" without a tutorial.
    void complete();
    /// The footer's quit button.
    void quit();
    /// A link of the consent line.
    void openLink(const QUrl& url);

Q_SIGNALS:
    void changed();

private:
    void setStatus(PermissionStatus status);
    void beginTutorial(bool afterPermissionFeedback);
    void showTutorialNow();
    void relaunchApplication();
    void recordConsentStep();
    void openAccessibilitySettings();
    [[nodiscard]] bool reduceMotion() const;

    Dependencies m_deps;
    AccessibilityOnboardingContext m_context;
    std::optional<FirstRunTutorialDependencies> m_tutorial;
    std::function<void()> m_onComplete;
    PermissionStatus m_status{false, false};
    /// Readings asked for, and the one whose answer is shown: an older answer is stale.
    quint64 m_statusReadings = 0;
    quint64 m_statusShown = 0;
    bool m_hasRequestedAuthorization;
    bool m_isRelaunching = false;
    bool m_showsTutorial = false;
    bool m_userActed = false;
    QString m_settingsHint;
    std::unique_ptr<RepeatingTimer> m_poll;
    std::unique_ptr<TimerHandle> m_handOver;
    std::unique_ptr<TimerHandle> m_relaunch;
};

} // namespace quill
