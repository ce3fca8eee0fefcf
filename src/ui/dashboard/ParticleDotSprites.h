#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <unordered_map>

class QPainter;

namespace quill {

/// The band's dots drawn as small pre-drawn images: per colour one sheet of the dot at every quarter
/// pixel offset, so a frame copies 105 tiny images instead of rasterising 105 antialiased circles. The
/// opacity goes through the painter, so one sheet serves a colour at every opacity. Sheets of colours
/// a frame did not use are dropped after it (the bonus colour changes from frame to frame).
class ParticleDotSprites {
public:
    /// Subpixel steps per device pixel in each direction.
    static constexpr int kSteps = 4;

    explicit ParticleDotSprites(double diameter);

    void beginFrame(double devicePixelRatio);
    /// Draws one dot centred on `centre` (logical coordinates, painter without rotation or scaling
    /// beyond the device pixel ratio) in `colour`, whose alpha is the dot's opacity.
    void draw(QPainter& painter, QPointF centre, const QColor& colour);
    void endFrame();

    [[nodiscard]] std::size_t sheetCount() const { return m_sheets.size(); }

private:
    struct Sheet {
        QImage image;
        bool used = false;
    };
    [[nodiscard]] const QImage& sheetFor(QRgb rgb);

    double m_diameter;
    double m_ratio = 1.0;
    int m_pad = 0;  // device pixels from a cell's corner to the dot's centre at offset 0
    int m_cell = 0; // a cell's side in device pixels
    std::unordered_map<QRgb, Sheet> m_sheets;
};

} // namespace quill
