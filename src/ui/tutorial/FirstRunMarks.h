#pragma once

#include <QPainterPath>
#include <QRectF>

/// The tutorial's drawn marks: the thin arrow between the input-source keys and the hand-drawn stitch
/// under the answer.
namespace quill::first_run_marks {

/// A line from the left middle to 5 short of the right, and an open arrowhead there.
[[nodiscard]] QPainterPath arrow(const QRectF& r);
/// One gently arched cubic stroke across `r`.
[[nodiscard]] QPainterPath successStitch(const QRectF& r);

} // namespace quill::first_run_marks
