/*
 * Builds a shadow as an image and places it behind a shape. render() fills the rounded rectangle
 * in black with room around it, blurs the alpha alone and then tints it; paintImage() shifts the
 * result so that the room falls outside the shape. paint() does both and renders anew on each
 * call, while a caller may keep an image from render() and hand it to paintImage() with the same
 * radius.
 */
#include "ui/kit/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace quill {

namespace {

// One horizontal or vertical pass of a box blur over the alpha channel (ARGB32 premultiplied).
void boxBlurPass(QImage& image, int boxRadius, bool horizontal) {
    const int width = image.width();
    const int height = image.height();
    const int outer = horizontal ? height : width;
    const int inner = horizontal ? width : height;
    // Results collect here first: written straight into the image, they would be read again as
    // input while the window still covers them.
    std::vector<int> line(static_cast<std::size_t>(inner));
    const int window = 2 * boxRadius + 1;
    for (int o = 0; o < outer; ++o) {
        const auto alphaAt = [&](int i) -> int {
            if (i < 0 || i >= inner) {
                return 0;
            }
            const int x = horizontal ? i : o;
            const int y = horizontal ? o : i;
            return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
        };
        int sum = 0;
        for (int i = -boxRadius; i <= boxRadius; ++i) {
            sum += alphaAt(i);
        }
        for (int i = 0; i < inner; ++i) {
            line[static_cast<std::size_t>(i)] = sum / window;
            // Slides the window by one pixel, so the cost does not grow with the radius: with
            // boxRadius 2 and i = 5 the sum covers 3 to 7, then takes in 8 and lets go of 3.
            sum += alphaAt(i + boxRadius + 1) - alphaAt(i - boxRadius);
        }
        for (int i = 0; i < inner; ++i) {
            const int x = horizontal ? i : o;
            const int y = horizontal ? o : i;
            const int a = line[static_cast<std::size_t>(i)];
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(0, 0, 0, a);
        }
    }
}

} // namespace

QImage SoftShadow::render(QSizeF size, double cornerRadius, qreal devicePixelRatio) const {
    const double margin = std::ceil(radius * 2.0);
    // A 100 × 40 shape with radius 8 at ratio 2 gets a margin of 16 and so 264 × 144 pixels.
    const QSize pixels(
        (QSizeF(size.width() + 2 * margin, size.height() + 2 * margin) * devicePixelRatio).toSize());
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), cornerRadius, cornerRadius);
        painter.fillPath(path, Qt::black);
    }
    // Three box passes approximate a Gaussian whose standard deviation is half the radius.
    const double sigma = radius / 2.0 * devicePixelRatio;
    // Three boxes of width w have a joint variance of (w² - 1) / 4; solved for w = 2r + 1 this
    // gives r. Radius 8 at ratio 1 has sigma 4, so r = (8.06 - 1) / 2 = 3.53, rounded to 4.
    const int boxRadius =
        std::max(0, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    if (boxRadius > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            boxBlurPass(image, boxRadius, true);
            boxBlurPass(image, boxRadius, false);
        }
    }
    // Tint: the alpha mask becomes the shadow colour.
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    // Set last: a painter opened on an image that already has the ratio scales by itself, and the
    // scale() above would then count twice.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

double SoftShadow::margin() const {
    return std::ceil(radius * 2.0);
}

void SoftShadow::paint(QPainter& painter, const QRectF& shape, double cornerRadius) const {
    paintImage(painter, render(shape.size(), cornerRadius, painter.device()->devicePixelRatioF()), shape);
}

void SoftShadow::paintImage(QPainter& painter, const QImage& image, const QRectF& shape) const {
    painter.drawImage(shape.topLeft() + offset - QPointF(margin(), margin()), image);
}

} // namespace quill
