#include "ui/dashboard/ParticleField.h"

namespace quill {

ParticleField::ParticleField(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock) {}

ParticleField::~ParticleField() = default;

void ParticleField::setMode(const ParticleMode& mode) {
    m_mode = mode;
    update();
}

void ParticleField::setVisualWorkActive(bool active) {
    m_visualWorkActive = active;
    update();
}

} // namespace quill
