#include "ui/onboarding/OnboardingSymbols.h"

#include "ui/toast/StatusSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quill::onboarding_symbols {

namespace {

QPointF at(const QRectF& box, double x, double y) {
    return {box.left() + x * box.width(), box.top() + y * box.height()};
}

void hand(QPainter& painter, const QRectF& box, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double w = box.width();
    // Four fingers, a thumb and the palm.
    const double fingerWidth = w * 0.13;
    const double tops[] = {0.22, 0.12, 0.14, 0.26};
    for (int i = 0; i < 4; ++i) {
        const double x = 0.24 + i * 0.155;
        painter.drawRoundedRect(
            QRectF(at(box, x, tops[i]), QSizeF(fingerWidth, box.height() * (0.62 - tops[i]))),
            fingerWidth / 2, fingerWidth / 2);
    }
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-fingerWidth / 2, 0, fingerWidth, box.height() * 0.34), fingerWidth / 2,
                         fingerWidth / 2);
    painter.save();
    painter.translate(at(box, 0.2, 0.48));
    painter.rotate(-35);
    painter.drawPath(thumb);
    painter.restore();
    painter.drawRoundedRect(QRectF(at(box, 0.24, 0.48), at(box, 0.83, 0.9)), w * 0.16, w * 0.16);
}

void gear(QPainter& painter, const QRectF& box, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QPointF centre = box.center();
    const double r = box.width() * 0.34;
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRect(
            QRectF(-box.width() * 0.08, -box.width() * 0.46, box.width() * 0.16, box.width() * 0.2));
        path.addPath(QTransform().translate(centre.x(), centre.y()).rotate(i * 45).map(tooth));
    }
    path.addEllipse(centre, r, r);
    path.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(centre, r * 0.42, r * 0.42);
    painter.drawPath(path.subtracted(hole));
}

void clockwise(QPainter& painter, const QRectF& box, const QColor& colour) {
    QPen pen(colour, std::max(1.3, box.width() / 7.5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring =
        box.adjusted(box.width() * 0.16, box.height() * 0.16, -box.width() * 0.16, -box.height() * 0.16);
    painter.drawArc(ring, 80 * 16, -300 * 16);
    QPainterPath head;
    head.moveTo(at(box, 0.44, 0.05));
    head.lineTo(at(box, 0.6, 0.17));
    head.lineTo(at(box, 0.45, 0.3));
    painter.drawPath(head);
}

void forwardApp(QPainter& painter, const QRectF& box, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const QRectF tile =
        box.adjusted(box.width() * 0.06, box.height() * 0.06, -box.width() * 0.06, -box.height() * 0.06);
    QPainterPath square;
    square.addRoundedRect(tile, tile.width() * 0.24, tile.width() * 0.24);
    QPainterPath arrow;
    QPainterPathStroker stroker;
    stroker.setWidth(box.width() * 0.13);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath line;
    line.moveTo(at(box, 0.33, 0.67));
    line.lineTo(at(box, 0.66, 0.34));
    line.moveTo(at(box, 0.4, 0.33));
    line.lineTo(at(box, 0.67, 0.33));
    line.lineTo(at(box, 0.67, 0.6));
    arrow = stroker.createStroke(line);
    painter.drawPath(square.subtracted(arrow));
}

} // namespace

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == QLatin1String("hand.raised.fill")) {
        hand(painter, box, colour);
    } else if (name == QLatin1String("gearshape.fill")) {
        gear(painter, box, colour);
    } else if (name == QLatin1String("arrow.clockwise")) {
        clockwise(painter, box, colour);
    } else if (name == QLatin1String("arrow.up.forward.app.fill")) {
        forwardApp(painter, box, colour);
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(box.adjusted(1, 1, -1, -1));
        status_symbol::paint(painter, box.adjusted(2, 2, -2, -2), QStringLiteral("checkmark"), Qt::white);
    } else {
        status_symbol::paint(painter, box, QStringLiteral("checkmark"), colour);
    }
    painter.restore();
}

} // namespace quill::onboarding_symbols
