#pragma once

#include "core/async/Clock.h"

#include <QAbstractButton>

namespace quill {

class PressFeedback;

/// A small text button on a soft capsule, as the diagnostics export uses.
class CapsuleButton final : public QAbstractButton {
    Q_OBJECT
public:
    CapsuleButton(const QString& text, Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PressFeedback* m_feedback; // owned by this widget (Qt parent)
};

} // namespace quill
