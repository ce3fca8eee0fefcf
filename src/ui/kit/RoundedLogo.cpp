/*
 * Draws an image clipped to a rounded square with a thin outline. The widget's paint event only
 * resolves the border colour for the current theme and hands over to the static `paint`, which
 * other painting code can call with its own painter and box.
 */
#include "ui/kit/RoundedLogo.h"

#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quill {

RoundedLogo::RoundedLogo(QImage image, Style style, QWidget* parent)
    : QWidget(parent)
    , m_image(std::move(image))
    , m_style(style) {
    setFixedSize(style.side, style.side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedLogo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), m_image, m_style.cornerRadius, theme::resolve(m_style.border));
}

void RoundedLogo::paint(QPainter& painter, const QRectF& box, const QImage& image, double cornerRadius,
                        const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    // Aspect fit: the whole image, centred.
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                             fitted.width(), fitted.height()),
                      image);
    painter.setClipping(false);
    // A 1-point border drawn inside the shape.
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so half its width of inset keeps the stroke within the box; the
    // radius shrinks equally to stay concentric.
    constexpr double kInset = 0.5;
    painter.drawRoundedRect(box.adjusted(kInset, kInset, -kInset, -kInset), cornerRadius - kInset,
                            cornerRadius - kInset);
    painter.restore();
}

} // namespace quill
