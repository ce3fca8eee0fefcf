#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"
#include "ui/kit/CubicBezier.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace quill {

/// Shows and hides one widget with a fade: a widget coming in is shown at once and goes from clear to
/// opaque; a widget going away goes clear and is hidden at the end. With reduced motion, or unanimated,
/// it is shown or hidden at once. The transition owns the widget's visibility from then on.
class FadeTransition final : public QObject {
    Q_OBJECT
public:
    /// Becomes a child of `target`. Hides `target` unless `shown`.
    FadeTransition(QWidget& target, Clock& clock, double seconds, CubicBezier curve, bool shown);

    void setShown(bool shown, bool animated = true);
    [[nodiscard]] bool isShown() const { return m_shown; }
    /// The widget's opacity, 0 … 1.
    [[nodiscard]] const ClockAnimation& opacity() const { return m_opacity; }
    /// Sees every opacity after it changed (for motion that goes with the fade).
    void setOnFrame(std::function<void(double)> onFrame) { m_onFrame = std::move(onFrame); }

private:
    void apply(double opacity);

    QPointer<QWidget> m_target;
    double m_seconds;
    CubicBezier m_curve;
    bool m_shown;
    ClockAnimation m_opacity;
    std::function<void(double)> m_onFrame;
};

} // namespace quill
