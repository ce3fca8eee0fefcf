#pragma once

#include "core/async/Clock.h"
#include "settings/DynamicColor.h"
#include "ui/dashboard/HomepageParticleClock.h"
#include "ui/dashboard/ParticleDotSprites.h"
#include "ui/dashboard/ParticleMode.h"
#include "ui/dashboard/ParticleMotion.h"
#include "ui/kit/FrameBeat.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

namespace quill {

/// The animated band of dots inside the status card. It animates only while the host says the card
/// is on screen and reduce motion is off; otherwise it is drawn still.
class ParticleField final : public QWidget {
    Q_OBJECT
public:
    /// `clock` must outlive the field.
    explicit ParticleField(Clock& clock, QWidget* parent = nullptr);
    ~ParticleField() override;

    void setMode(const ParticleMode& mode);
    [[nodiscard]] const ParticleMode& mode() const { return m_mode; }
    void setVisualWorkActive(bool active);
    [[nodiscard]] bool visualWorkActive() const { return m_visualWorkActive; }
    /// The plain colour the band lies on. With one the band paints it and is opaque, so the views
    /// under it are not repainted with every frame.
    void setBackdrop(const DynamicColor& backdrop);

    /// True while frames are being drawn at the frame rate: while active, with motion allowed, and
    /// while some of the band is in view.
    [[nodiscard]] bool isAnimating() const { return m_animating; }
    /// The particle clock's time now.
    [[nodiscard]] double clockTime() const;
    /// What the next frame will draw.
    [[nodiscard]] ParticleMotion::FrameInput frameInput() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] double wallSeconds() const;
    [[nodiscard]] bool reduceMotion() const;
    void synchroniseClock();
    void updateFrameTimer();
    /// Schedules a repaint unless frames are being drawn anyway.
    void updateStill();
    /// Follows the scrolling of the enclosing scroll area, if any: frames of a band scrolled out of
    /// view would only wake the process.
    void followScrolling();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Clock& m_clock;
    ParticleMode m_mode;
    bool m_visualWorkActive = false;
    double m_morphTarget = 0.0;
    double m_morphFrom = 0.0;
    std::optional<double> m_morphStartedAt;
    std::optional<QPointF> m_hoverLocation;
    std::optional<QPointF> m_lastHoverLocation;
    std::optional<double> m_hoverEndedAt;
    HomepageParticleClock m_animationClock;
    bool m_animating = false;
    std::unique_ptr<FrameBeat::Listener> m_frames;
    QPointer<QAbstractScrollArea> m_scrollArea;
    /// The area's viewport, watched for resizes; compared only, never called.
    QPointer<QObject> m_viewport;
    std::optional<DynamicColor> m_backdrop;
    ParticleDotSprites m_sprites{ParticleMotion::kDotDiameter};
};

} // namespace quill
