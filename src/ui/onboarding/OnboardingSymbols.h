#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

/// Line drawings of the onboarding's symbols: "hand.raised.fill", "checkmark", "checkmark.circle.fill",
/// "gearshape.fill", "arrow.clockwise", "arrow.up.forward.app.fill".
namespace quill::onboarding_symbols {

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour);

} // namespace quill::onboarding_symbols
