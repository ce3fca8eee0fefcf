#pragma once

#include "core/async/Clock.h"
#include "flows/CaptureOverlayPresenting.h"
#include "ui/capture/CaptureOverlayModel.h"
#include "ui/kit/ClockAnimation.h"

#include <QList>
#include <QRect>
#include <functional>
#include <memory>

namespace quill {

class CaptureOverlayView;

/// The capture overlay's window: a frameless, always-on-top tool window that never takes the focus but
/// sees the pointer (hover shows the key hints, dragging moves it), built on its first presentation and
/// then kept. It fades in near the bottom of the screen of the frontmost application's window and
/// afterwards stays where it is, growing and shrinking upward. Runs on the clock. Main thread only.
class CaptureOverlayPanel final : public CaptureOverlayPresenting {
public:
    /// Global bounds of the frontmost application's normal windows, as far as the desktop tells.
    using FrontWindowsProvider = std::function<QList<QRect>()>;

    explicit CaptureOverlayPanel(Clock& clock, FrontWindowsProvider frontWindows = {});
    ~CaptureOverlayPanel() override;
    CaptureOverlayPanel(const CaptureOverlayPanel&) = delete;
    CaptureOverlayPanel& operator=(const CaptureOverlayPanel&) = delete;

    void show(const QList<CaptureToken>& tokens) override;
    void update(const QList<CaptureToken>& tokens) override;
    void showCorrecting() override;
    void hide() override;

    /// Sizes and shows the window; `fade` places it and fades it in.
    void present(bool fade);

    [[nodiscard]] CaptureOverlayModel& model() { return m_model; }
    /// The window, once built.
    [[nodiscard]] CaptureOverlayView* view() const { return m_view.get(); }
    [[nodiscard]] bool isVisible() const;
    [[nodiscard]] bool isBlinking() const { return m_blink != nullptr; }
    [[nodiscard]] double opacity() const { return m_opacity.value(); }
    /// The window size for a card that needs `fitting`.
    [[nodiscard]] static QSize clampedSize(QSize fitting);

private:
    void build();
    void startBlink();
    void animateResizeToFit();
    void place();

    Clock& m_clock;
    FrontWindowsProvider m_frontWindows;
    CaptureOverlayModel m_model;
    std::unique_ptr<CaptureOverlayView> m_view;
    std::unique_ptr<RepeatingTimer> m_blink;
    ClockAnimation m_opacity;
    ClockAnimation m_height;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quill
