/*
 * Draws a named symbol into a box with the painter's own strokes. Points are given as fractions of
 * the box and turned into painter coordinates by `at`, so the shapes follow the box's size and
 * place. A chain of name checks picks the drawing, and a name it does not know goes on to
 * status_symbol. The painter's state is saved before the chain and restored after it, so a branch
 * must not return early.
 */
#include "ui/kit/LineSymbol.h"

#include "ui/toast/StatusSymbol.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace quill::line_symbol {

namespace {

QPointF at(const QRectF& box, double x, double y) {
    return {box.left() + box.width() * x, box.top() + box.height() * y};
}

} // namespace

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the width but at least 1.1: a box 16 wide gets 1.6, one 10 wide
    // gets 1.1 instead of 1.0.
    QPen pen(colour, std::max(1.1, box.width() / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (name == QLatin1String("plus")) {
        painter.drawLine(at(box, 0.5, 0.12), at(box, 0.5, 0.88));
        painter.drawLine(at(box, 0.12, 0.5), at(box, 0.88, 0.5));
    } else if (name == QLatin1String("eye") || name == QLatin1String("eye.slash")) {
        QPainterPath lid;
        lid.moveTo(at(box, 0.04, 0.5));
        // The control points lie on the box's top and bottom edges, but a quadratic curve goes
        // just halfway towards its control point, so the lids peak at 0.25 and 0.75 of the height.
        lid.quadTo(at(box, 0.5, 0.0), at(box, 0.96, 0.5));
        lid.quadTo(at(box, 0.5, 1.0), at(box, 0.04, 0.5));
        painter.drawPath(lid);
        const double r = box.width() * 0.14;
        painter.drawEllipse(box.center(), r, r);
        if (name == QLatin1String("eye.slash")) {
            painter.drawLine(at(box, 0.14, 0.1), at(box, 0.86, 0.9));
        }
    } else if (name == QLatin1String("pencil")) {
        QPainterPath body;
        body.moveTo(at(box, 0.66, 0.12));
        body.lineTo(at(box, 0.88, 0.34));
        body.lineTo(at(box, 0.34, 0.88));
        body.lineTo(at(box, 0.1, 0.9));
        body.lineTo(at(box, 0.12, 0.66));
        body.closeSubpath();
        painter.drawPath(body);
    } else if (name == QLatin1String("arrow.clockwise")) {
        const QRectF ring =
            box.adjusted(box.width() * 0.14, box.height() * 0.14, -box.width() * 0.14, -box.height() * 0.14);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 100 degrees, just left of the top, and runs 300 degrees clockwise, leaving
        // a gap of 60 at the upper left.
        painter.drawArc(ring, 100 * 16, -300 * 16);
        // The arrowhead sits at the arc's start, which lies near (0.44, 0.15) in a square box.
        const QPointF tip = at(box, 0.46, 0.14);
        painter.drawLine(tip, at(box, 0.3, 0.02));
        painter.drawLine(tip, at(box, 0.3, 0.28));
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        // The mark is cut out of the disc on a layer of its own, so whatever lies behind shows through.
        const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
        // The layer is sized in device pixels to stay sharp on scaled screens. The extra pixel
        // covers rounding: a width of 14.3 rounds to 14, which would clip the right edge.
        QImage layer((box.size() * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
        // From here on the layer is painted in the same logical units as the box.
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the layer is drawn below; an image should
            // not be read while a painter is still active on it.
            QPainter disc(&layer);
            disc.setRenderHint(QPainter::Antialiasing);
            const QRectF local(0, 0, box.width(), box.height());
            disc.setPen(Qt::NoPen);
            disc.setBrush(colour);
            // The half-unit inset keeps the disc's smoothed edge inside the layer.
            disc.drawEllipse(local.adjusted(0.5, 0.5, -0.5, -0.5));
            // This mode erases what is already there by the alpha of what is drawn, so the black
            // of the pen never shows. Used directly on the target, it would erase the background
            // too.
            disc.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            disc.setPen(QPen(Qt::black, std::max(1.2, box.width() / 8.0), Qt::SolidLine, Qt::RoundCap,
                             Qt::RoundJoin));
            disc.setBrush(Qt::NoBrush);
            QPainterPath mark;
            mark.moveTo(at(local, 0.3, 0.52));
            mark.lineTo(at(local, 0.44, 0.66));
            mark.lineTo(at(local, 0.7, 0.36));
            disc.drawPath(mark);
        }
        painter.drawImage(box.topLeft(), layer);
    } else if (name == QLatin1String("chevron.right") || name == QLatin1String("chevron.down")) {
        QPainterPath chevron;
        if (name == QLatin1String("chevron.right")) {
            chevron.moveTo(at(box, 0.34, 0.14));
            chevron.lineTo(at(box, 0.7, 0.5));
            chevron.lineTo(at(box, 0.34, 0.86));
        } else {
            chevron.moveTo(at(box, 0.14, 0.34));
            chevron.lineTo(at(box, 0.5, 0.7));
            chevron.lineTo(at(box, 0.86, 0.34));
        }
        painter.drawPath(chevron);
    } else if (name == QLatin1String("trash")) {
        painter.drawLine(at(box, 0.1, 0.22), at(box, 0.9, 0.22));
        painter.drawLine(at(box, 0.38, 0.08), at(box, 0.62, 0.08));
        QPainterPath can;
        // The can's outline is left open at the top, where the lid line drawn above closes it at
        // the same height, 0.22.
        can.moveTo(at(box, 0.2, 0.22));
        can.lineTo(at(box, 0.26, 0.92));
        can.lineTo(at(box, 0.74, 0.92));
        can.lineTo(at(box, 0.8, 0.22));
        painter.drawPath(can);
    } else if (name == QLatin1String("text.bubble")) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(box, 0.06, 0.1), at(box, 0.94, 0.72)), box.width() * 0.14,
                              box.width() * 0.14);
        painter.drawPath(bubble);
        painter.drawLine(at(box, 0.3, 0.72), at(box, 0.24, 0.92));
        painter.drawLine(at(box, 0.24, 0.92), at(box, 0.46, 0.72));
        painter.drawLine(at(box, 0.26, 0.32), at(box, 0.74, 0.32));
        painter.drawLine(at(box, 0.26, 0.5), at(box, 0.6, 0.5));
    } else if (name == QLatin1String("character.book.closed")) {
        // The corner radius is a fixed 2 units and does not grow with the box.
        painter.drawRoundedRect(QRectF(at(box, 0.16, 0.06), at(box, 0.86, 0.94)), 2, 2);
        painter.drawLine(at(box, 0.3, 0.06), at(box, 0.3, 0.94));
        QPainterPath letter;
        letter.moveTo(at(box, 0.44, 0.66));
        letter.lineTo(at(box, 0.58, 0.28));
        letter.lineTo(at(box, 0.72, 0.66));
        painter.drawPath(letter);
        // The crossbar ends on the letter's legs: at height 0.53 they stand at about 0.49 and
        // 0.67.
        painter.drawLine(at(box, 0.49, 0.53), at(box, 0.67, 0.53));
    } else {
        status_symbol::paint(painter, box, name, colour);
    }
    painter.restore();
}

} // namespace quill::line_symbol
