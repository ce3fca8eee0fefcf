#pragma once

#include "settings/DynamicColor.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace quill {

/// The product logo scaled to fit a square, clipped to a rounded square and outlined just inside it.
class RoundedLogo final : public QWidget {
    Q_OBJECT
public:
    struct Style {
        int side = 0;
        double cornerRadius = 0;
        DynamicColor border;
    };

    RoundedLogo(QImage image, Style style, QWidget* parent = nullptr);

    /// Paints `image` into `box` as the widget does, with `border` inside the rounded square.
    static void paint(QPainter& painter, const QRectF& box, const QImage& image, double cornerRadius,
                      const QColor& border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    Style m_style;
};

} // namespace quill
