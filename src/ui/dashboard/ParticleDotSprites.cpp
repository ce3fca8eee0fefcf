/*
 * Turns each dot into a copy from a cached image: its centre, snapped to a quarter of a device
 * pixel, gives a whole-pixel position and a cell of its colour's sheet. A frame is beginFrame, the
 * draws, then endFrame: the first fixes the cell size and clears the used marks, the draws set
 * them, and the last erases sheets left unmarked.
 */
#include "ui/dashboard/ParticleDotSprites.h"

#include <QPainter>
#include <cmath>

namespace quill {

ParticleDotSprites::ParticleDotSprites(double diameter)
    : m_diameter(diameter) {}

void ParticleDotSprites::beginFrame(double devicePixelRatio) {
    // The zero test sizes the cells on a first frame at ratio 1.0, which equals the initial
    // m_ratio. A diameter of 3 then gives radius 1.5, pad 3 and cell 7.
    if (devicePixelRatio != m_ratio || m_cell == 0) {
        m_ratio = devicePixelRatio;
        m_sheets.clear();
        const double radius = m_diameter * m_ratio / 2.0;
        m_pad = static_cast<int>(std::ceil(radius)) + 1;
        m_cell = 2 * m_pad + 1;
    }
    for (auto& [rgb, sheet] : m_sheets) {
        sheet.used = false;
    }
}

const QImage& ParticleDotSprites::sheetFor(QRgb rgb) {
    Sheet& sheet = m_sheets[rgb];
    sheet.used = true;
    if (sheet.image.isNull()) {
        sheet.image = QImage(m_cell * kSteps, m_cell * kSteps, QImage::Format_ARGB32_Premultiplied);
        sheet.image.fill(Qt::transparent);
        QPainter painter(&sheet.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(rgb));
        const double radius = m_diameter * m_ratio / 2.0;
        for (int row = 0; row < kSteps; ++row) {
            for (int column = 0; column < kSteps; ++column) {
                const QPointF centre(column * m_cell + m_pad + static_cast<double>(column) / kSteps,
                                     row * m_cell + m_pad + static_cast<double>(row) / kSteps);
                painter.drawEllipse(centre, radius, radius);
            }
        }
    }
    return sheet.image;
}

void ParticleDotSprites::draw(QPainter& painter, QPointF centre, const QColor& colour) {
    if (colour.alpha() == 0) {
        return;
    }
    // The centre rounded to the nearest quarter of a device pixel picks the cell.
    const auto quarters = [](double logical, double ratio) {
        return static_cast<long>(std::lround(logical * ratio * kSteps));
    };
    const long qx = quarters(centre.x(), m_ratio);
    const long qy = quarters(centre.y(), m_ratio);
    const long px = qx >= 0 ? qx / kSteps : (qx - kSteps + 1) / kSteps; // floor division
    const long py = qy >= 0 ? qy / kSteps : (qy - kSteps + 1) / kSteps;
    // With qx = -1, px is -1 and stepX is 3; truncating division would give step -1, outside the
    // sheet.
    const int stepX = static_cast<int>(qx - px * kSteps);
    const int stepY = static_cast<int>(qy - py * kSteps);
    const QImage& sheet = sheetFor(colour.rgb());
    // Set anew for each dot and not restored, so the painter keeps the last dot's opacity.
    painter.setOpacity(colour.alphaF());
    const QRectF source(stepX * m_cell, stepY * m_cell, m_cell, m_cell);
    const QRectF target(static_cast<double>(px - m_pad) / m_ratio, static_cast<double>(py - m_pad) / m_ratio,
                        m_cell / m_ratio, m_cell / m_ratio);
    painter.drawImage(target, sheet, source);
}

void ParticleDotSprites::endFrame() {
    std::erase_if(m_sheets, [](const auto& entry) { return !entry.second.used; });
}

} // namespace quill
