/*
 * fadeFrom() grabs the old pixels, lays this widget over them and runs the progress from 0 to 1;
 * each frame repaints the picture fainter until the end hides the widget and drops the pixmap.
 */
#include "ui/kit/SnapshotFade.h"

#include "ui/kit/MotionPreferences.h"

#include <QPainter>

namespace quill {

SnapshotFade::SnapshotFade(QWidget& host, Clock& clock, double seconds, CubicBezier curve)
    : QWidget(&host)
    , m_host(host)
    , m_seconds(seconds)
    , m_curve(curve)
    , m_progress(clock, 1.0) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    m_progress.setOnFrame([this](double) { update(); });
}

void SnapshotFade::fadeFrom(const QRect& region) {
    if (!m_host.isVisible() || region.isEmpty() || MotionPreferences::shared().reduceMotion()) {
        return;
    }
    m_picture = m_host.grab(region);
    setGeometry(region);
    raise();
    show();
    // A finished fade rests at 1, so without this jump there would be no way left to run.
    m_progress.jumpTo(0.0);
    m_progress.animateTo(1.0, m_seconds, m_curve, [this] {
        hide();
        m_picture = QPixmap();
    });
}

void SnapshotFade::paintEvent(QPaintEvent*) {
    if (m_picture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(1.0 - m_progress.value());
    painter.drawPixmap(rect(), m_picture);
}

} // namespace quill
