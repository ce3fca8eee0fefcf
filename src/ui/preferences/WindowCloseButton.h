#pragma once

#include "core/async/Clock.h"

#include <QAbstractButton>

namespace quill {

class PressFeedback;

/// The close button of a window without a title bar: a small red circle showing a cross on hover or
/// while the keyboard is on it. The button is larger than the circle by the room its focus ring needs;
/// `placeAt` centres the circle on a point of its parent.
class WindowCloseButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit WindowCloseButton(Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    void placeAt(QPoint circleCentre);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PressFeedback* m_feedback; // owned by this widget (Qt parent)
};

} // namespace quill
