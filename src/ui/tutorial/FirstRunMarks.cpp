#include "ui/tutorial/FirstRunMarks.h"

namespace quill::first_run_marks {

QPainterPath arrow(const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.left(), r.center().y());
    path.lineTo(r.right() - 5, r.center().y());
    path.moveTo(r.right() - 9, r.center().y() - 4);
    path.lineTo(r.right() - 5, r.center().y());
    path.lineTo(r.right() - 9, r.center().y() + 4);
    return path;
}

QPainterPath successStitch(const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.left(), r.center().y() + 0.8);
    // The control points' x are fractions of the width alone, as the mark was drawn.
    path.cubicTo(QPointF(0.28 * r.width(), r.top() + 0.9), QPointF(0.73 * r.width(), r.top() + 1.5),
                 QPointF(r.right(), r.center().y() + 0.2));
    return path;
}

} // namespace quill::first_run_marks
