#pragma once

#include "core/async/Clock.h"
#include "ui/dashboard/ParticleMode.h"

#include <QWidget>

namespace quill {

/// The animated band of dots inside the status card. It animates only while the host says the card
/// is on screen and reduce motion is off; otherwise it is drawn still.
class ParticleField final : public QWidget {
    Q_OBJECT
public:
    /// `clock` must outlive the field.
    explicit ParticleField(Clock& clock, QWidget* parent = nullptr);
    ~ParticleField() override;

    void setMode(const ParticleMode& mode);
    [[nodiscard]] const ParticleMode& mode() const { return m_mode; }
    void setVisualWorkActive(bool active);
    [[nodiscard]] bool visualWorkActive() const { return m_visualWorkActive; }

private:
    Clock& m_clock;
    ParticleMode m_mode;
    bool m_visualWorkActive = false;
};

} // namespace quill
