#pragma once

#include "core/async/Clock.h"
#include "ui/dashboard/LogoBubble.h"
#include "ui/kit/ClockAnimation.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace quill {

class CompactLogoOverlay;
class DesktopDiagnostics;
class DesktopLogoPressView;
class Logger;
class UpdateManager;

/// The product logo at the start of the dashboard's brand row: update state, the user-initiated
/// update check on click, and the diagnostics switch on a long press.
class CompactLogo final : public QWidget {
    Q_OBJECT
public:
    /// What the logo reads and drives; everything must outlive the logo.
    struct Environment {
        UpdateManager& updateManager;
        DesktopDiagnostics& diagnostics;
        Clock& clock;
        Logger& logger;
    };

    /// Click bump and diagnostics wobble, both at rest when not playing.
    struct Pose {
        double scale = 1.0;
        double rotation = 0.0; // degrees
    };

    static constexpr double kUpdateCooldownSeconds = 60.0;
    static constexpr double kCornerRadius = 10.0;
    static constexpr double kBubbleSeconds = 1.05;

    explicit CompactLogo(Environment environment, QWidget* parent = nullptr);
    ~CompactLogo() override;

    /// The press surface's hover: lifts the logo and shows the update badge.
    void setHovering(bool hovering);
    /// The press surface's click: the update check, or within the cooldown a bubble.
    void handleLogoClick();
    /// The playful tap: a bump and a bubble (or the update check while one is available).
    void handleTap();
    /// Adds one bubble; without `text` a random phrase.
    void spawnBubble(const std::optional<QString>& text, bool persistent);
    /// The long press and the accessibility action: switches diagnostics mode. A switch the settings file
    /// did not take is logged and told under the logo (`kDiagnosticsNotSaved`, also in its help) until a
    /// switch is stored.
    void toggleDiagnostics();
    static inline const QString kDiagnosticsNotSaved = QStringLiteral("配置保存失败，请重试");
    /// Why the last switch was not stored, until one is.
    [[nodiscard]] const std::optional<QString>& diagnosticsSaveFailure() const {
        return m_diagnosticsSaveFailure;
    }

    [[nodiscard]] static const QStringList& bubblePhrases();

    [[nodiscard]] bool isHovering() const { return m_isHovering; }
    [[nodiscard]] int clickBumpId() const { return m_clickBumpId; }
    [[nodiscard]] std::vector<LogoBubble> bubbles() const;
    [[nodiscard]] std::optional<double> lastUpdateCheckTime() const { return m_lastUpdateCheckTime; }
    [[nodiscard]] DesktopLogoPressView& pressSurface() const { return *m_press; }

    // What the painter draws now.
    [[nodiscard]] bool updateAvailable() const;
    [[nodiscard]] bool diagnosticsEnabled() const;
    [[nodiscard]] double hoverProgress() const { return m_hover.value(); }
    [[nodiscard]] double coverOpacity() const { return m_cover.value(); }
    [[nodiscard]] double badgeOpacity() const { return m_badge.value(); }
    [[nodiscard]] Pose clickBump() const;
    [[nodiscard]] Pose wobble() const;

Q_SIGNALS:
    /// `diagnosticsSaveFailure()` was set or cleared.
    void diagnosticsSaveFailureChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkForUpdates();
    void diagnosticsChanged();
    void updateStateChanged();
    void refreshDescriptions();
    void refreshBubbles();
    void ensureFrames();
    void attachOverlay();
    void placeOverlay();
    [[nodiscard]] double now() const;

    Environment m_env;
    DesktopLogoPressView* m_press = nullptr;
    QPointer<CompactLogoOverlay> m_overlay;
    std::vector<QPointer<QWidget>> m_watchedAncestors;
    bool m_isHovering = false;
    int m_clickBumpId = 0;
    std::optional<double> m_clickBumpStartedAt;
    std::optional<double> m_wobbleStartedAt;
    struct LiveBubble {
        LogoBubble bubble;
        double spawnedAt = 0.0;
        std::unique_ptr<TimerHandle> removal;
    };
    std::vector<LiveBubble> m_bubbles;
    std::optional<double> m_lastUpdateCheckTime;
    std::optional<QString> m_diagnosticsSaveFailure;
    ClockAnimation m_hover;
    ClockAnimation m_cover;
    ClockAnimation m_badge;
    std::unique_ptr<RepeatingTimer> m_frames;
};

} // namespace quill
