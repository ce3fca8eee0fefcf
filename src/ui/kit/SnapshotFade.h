#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"
#include "ui/kit/CubicBezier.h"

#include <QPixmap>
#include <QWidget>

namespace quill {

/// Cross-fades a region of a widget from what it showed before a change to what it shows after: a
/// picture of the region, taken before the change, lies over it and goes clear along the curve. Takes
/// no clicks. With reduced motion nothing is pictured and the change shows at once.
class SnapshotFade final : public QWidget {
    Q_OBJECT
public:
    /// Becomes a child of `host`.
    SnapshotFade(QWidget& host, Clock& clock, double seconds, CubicBezier curve);

    /// Pictures `region` of the host as it looks now (a fade under way included) and starts fading it
    /// out; call just before the change. Nothing while the host is not on screen.
    void fadeFrom(const QRect& region);
    /// 0 the picture over the region … 1 gone.
    [[nodiscard]] const ClockAnimation& progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget& m_host;
    double m_seconds;
    CubicBezier m_curve;
    QPixmap m_picture;
    ClockAnimation m_progress;
};

} // namespace quill
