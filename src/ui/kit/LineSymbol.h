#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

/// Line drawings of the small symbols the preferences pages name ("plus", "eye", "eye.slash",
/// "pencil", "arrow.clockwise", "checkmark.circle.fill", "chevron.right", "chevron.down", "trash",
/// "text.bubble", "character.book.closed"); the toast's symbols ("checkmark", "doc.on.doc", …) are
/// drawn as the toast draws them.
namespace quill::line_symbol {

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& colour);

} // namespace quill::line_symbol
