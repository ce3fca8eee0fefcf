/*
 * Picks a drawing by matching parts of the symbol's name, then strokes it with one round pen in
 * coordinates relative to the box, so that it scales with the box. The branches are tried in
 * order, and the last one takes whatever is left.
 */
#include "ui/toast/StatusSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace quill::status_symbol {

namespace {

// Points in a unit box, scaled to the symbol's box.
QPointF at(const QRectF& box, double x, double y) {
    return {box.left() + x * box.width(), box.top() + y * box.height()};
}

void checkmark(QPainter& painter, const QRectF& box) {
    QPainterPath path;
    path.moveTo(at(box, 0.2, 0.53));
    path.lineTo(at(box, 0.42, 0.74));
    path.lineTo(at(box, 0.8, 0.3));
    painter.drawPath(path);
}

void cross(QPainter& painter, const QRectF& box) {
    painter.drawLine(at(box, 0.3, 0.3), at(box, 0.7, 0.7));
    painter.drawLine(at(box, 0.7, 0.3), at(box, 0.3, 0.7));
}

} // namespace

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A box 18 wide gets a pen of 2; one 9 wide would get 1 and is raised to 1.2.
    QPen pen(colour, std::max(1.2, box.width() / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The inset of 6% is slightly more than half of a pen one ninth of the width, which keeps the
    // circle's stroke inside the box: 1.08 against 1 at a width of 18.
    const QRectF inner =
        box.adjusted(box.width() * 0.06, box.height() * 0.06, -box.width() * 0.06, -box.height() * 0.06);
    const bool circled = name.contains(QLatin1String(".circle"));
    if (name.startsWith(QLatin1String("checkmark")) || name.contains(QLatin1String("thumbsup"))) {
        if (circled) {
            painter.drawEllipse(inner);
        }
        // Inside a circle the tick shrinks with the inset box; the cross below keeps the full box
        // either way.
        checkmark(painter, circled ? inner : box);
    } else if (name.startsWith(QLatin1String("doc.on.doc"))) {
        painter.drawRoundedRect(QRectF(at(box, 0.3, 0.08), at(box, 0.86, 0.72)), 2, 2);
        // Only the left and bottom edges of the rear sheet are drawn, so no line crosses the front
        // one.
        QPainterPath back;
        back.moveTo(at(box, 0.14, 0.3));
        back.lineTo(at(box, 0.14, 0.92));
        back.lineTo(at(box, 0.66, 0.92));
        painter.drawPath(back);
    } else if (name.startsWith(QLatin1String("xmark"))) {
        if (circled) {
            painter.drawEllipse(inner);
        }
        cross(painter, box);
    } else if (name.startsWith(QLatin1String("exclamationmark"))) {
        QPainterPath triangle;
        triangle.moveTo(at(box, 0.5, 0.08));
        triangle.lineTo(at(box, 0.94, 0.88));
        triangle.lineTo(at(box, 0.06, 0.88));
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(at(box, 0.5, 0.38), at(box, 0.5, 0.6));
        // With a round cap a point comes out as a dot as wide as the pen.
        painter.drawPoint(at(box, 0.5, 0.75));
    } else if (name.startsWith(QLatin1String("hourglass"))) {
        QPainterPath glass;
        glass.moveTo(at(box, 0.22, 0.1));
        glass.lineTo(at(box, 0.78, 0.1));
        glass.lineTo(at(box, 0.22, 0.9));
        // The points run top left, top right, bottom left, bottom right, so the two long sides
        // cross in the middle and form the glass.
        glass.lineTo(at(box, 0.78, 0.9));
        glass.closeSubpath();
        painter.drawPath(glass);
    } else if (name.startsWith(QLatin1String("arrow.down"))) {
        painter.drawEllipse(inner);
        painter.drawLine(at(box, 0.5, 0.26), at(box, 0.5, 0.72));
        QPainterPath head;
        head.moveTo(at(box, 0.32, 0.55));
        head.lineTo(at(box, 0.5, 0.73));
        head.lineTo(at(box, 0.68, 0.55));
        painter.drawPath(head);
    } else {
        painter.drawEllipse(inner);
        painter.drawLine(at(box, 0.5, 0.45), at(box, 0.5, 0.72));
        painter.drawPoint(at(box, 0.5, 0.29));
    }
    painter.restore();
}

} // namespace quill::status_symbol
