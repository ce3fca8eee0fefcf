#pragma once

namespace quill {

/// One dot of the particle band: its cell in the 35 × 3 grid, its scattered home and its motion
/// constants. Positions are fractions of the canvas width or height.
struct ParticleSeed {
    int id = 0;
    int column = 0;
    int row = 0;
    double gridX = 0.0;
    double gridY = 0.0;
    double scatterX = 0.0;
    double scatterY = 0.0;
    double scatterAlpha = 0.0;
    double staggerDelay = 0.0;
    double phase = 0.0;
    double hoverSensitivity = 0.0;
};

} // namespace quill
