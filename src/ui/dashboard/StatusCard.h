#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "ui/dashboard/StatusCardValues.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace quill {

class HomepageConnectionRetryController;
class ParticleField;
class PresetDropdown;
class PresetStore;
class StatusBadge;
class StatusCardMainText;
class ThemedText;

/// The rounded panel under the gesture prompt: which preset is active and how it is doing (credits
/// left and a level band for the official service, the model name and a drifting band for a custom
/// one), with the connection badge and the preset menu in its header. While the page is visibly in use
/// it keeps the official connection fresh through its retry controller. Main thread only.
class StatusCard final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        /// A preset id was chosen in the preset menu.
        std::function<void(const QString&)> onSelect;
        /// The menu's entry to the configuration page.
        std::function<void()> onGoToConfig;
        /// Open the configuration page on the active preset.
        std::function<void()> onEditConfig;
    };

    /// The store and the clock must outlive the card.
    StatusCard(PresetStore& store, Clock& clock, Callbacks callbacks, QWidget* parent = nullptr);
    ~StatusCard() override;

    /// The home page is visibly in use.
    void setVisualWorkActive(bool active);
    [[nodiscard]] bool visualWorkActive() const { return m_visualWorkActive; }
    /// Visibly in use and not being scrolled: the particle band moves.
    void setParticleMotionActive(bool active);
    /// Tells under the preset menu that a switch made there was not stored (`cause` in the tooltip);
    /// none hides it. It also goes when another preset becomes active or the card is hidden.
    void setSaveFailure(const std::optional<QString>& cause);
    /// The line telling a switch that was not stored.
    [[nodiscard]] ThemedText& saveFailureLine() const { return *m_saveFailure; }
    static inline const QString kSaveFailed = QStringLiteral("配置保存失败，请重试");

    [[nodiscard]] const StatusCardValues& values() const { return m_values; }
    [[nodiscard]] HomepageConnectionRetryController& connectionRetry() const { return *m_retry; }
    [[nodiscard]] StatusBadge& badge() const { return *m_badge; }
    [[nodiscard]] PresetDropdown& dropdown() const { return *m_dropdown; }
    [[nodiscard]] ParticleField& particleField() const { return *m_particles; }
    [[nodiscard]] StatusCardMainText& mainText() const { return *m_mainText; }
    [[nodiscard]] ThemedText& title() const { return *m_title; }
    [[nodiscard]] ThemedText& bonusLine() const { return *m_bonus; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh(bool animated);
    void badgeClicked();
    void restartIfActive();
    void connectionStatusChanged();

    PresetStore& m_store;
    Callbacks m_callbacks;
    StatusCardValues m_values;
    bool m_visualWorkActive = false;
    HomepageConnectionRetryController* m_retry; // owned by this widget (Qt parent)
    ThemedText* m_title = nullptr;
    StatusBadge* m_badge = nullptr;
    PresetDropdown* m_dropdown = nullptr;
    QWidget* m_officialBlock = nullptr;
    StatusCardMainText* m_mainText = nullptr;
    ThemedText* m_bonus = nullptr;
    ThemedText* m_saveFailure = nullptr;
    ParticleField* m_particles = nullptr;
    std::optional<TaskHandle<>> m_badgeCheck;
};

} // namespace quill
