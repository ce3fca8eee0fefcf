#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

/// Line drawings of the status symbols the toast names ("checkmark", "doc.on.doc", "xmark.circle",
/// "exclamationmark.triangle", "hourglass", "info.circle", "arrow.down.circle"); any other name
/// draws the info symbol.
namespace quill::status_symbol {

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour);

} // namespace quill::status_symbol
