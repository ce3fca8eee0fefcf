#pragma once

#include <QGraphicsEffect>

namespace quill {

/// Draws a widget scaled about its centre and partly clear: the look of a view that comes in or goes
/// away by shrinking a little while it fades.
class ScaleFadeEffect final : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setScaleAndOpacity(double scale, double opacity);
    [[nodiscard]] double scale() const { return m_scale; }
    [[nodiscard]] double opacity() const { return m_opacity; }

protected:
    void draw(QPainter* painter) override;

private:
    double m_scale = 1.0;
    double m_opacity = 1.0;
};

} // namespace quill
