#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"
#include "ui/kit/PressAppearance.h"

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QPainter;

namespace quill {

/// The pointer, key and press feel of one button: the pointing-hand cursor and a slight brightening
/// while an enabled button is hovered, the press style's scale and dimming while it is held, and Return
/// or Enter clicking it as Space does. The button paints with `applyTo(painter)` and `adjust(colour)`;
/// this object repaints it on change.
class PressFeedback final : public QObject {
    Q_OBJECT
public:
    PressFeedback(QAbstractButton& button, PressStyle style, Clock& clock);

    /// Scales about the button's centre and sets the opacity of the current press state.
    void applyTo(QPainter& painter) const;
    /// `colour` with the hover brightening applied.
    [[nodiscard]] QColor adjust(const QColor& colour) const;

    [[nodiscard]] double scale() const { return m_scale.value(); }
    [[nodiscard]] double opacity() const { return m_opacity.value(); }
    [[nodiscard]] double brightness() const { return m_brightness.value(); }
    [[nodiscard]] bool isHovering() const { return m_hover.isHovering(); }
    /// Off for a button that reads Return itself.
    void setClicksOnReturn(bool clicks) { m_clicksOnReturn = clicks; }

Q_SIGNALS:
    void hoveringChanged(bool hovering);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressedChanged(bool pressed);
    void setHovering(bool hovering);
    void updateCursor();

    QPointer<QAbstractButton> m_button;
    const QObject* m_watched; // the button, compared by identity only
    PressStyle m_style;
    bool m_clicksOnReturn = true;
    HoverState m_hover;
    ClockAnimation m_scale;
    ClockAnimation m_opacity;
    ClockAnimation m_brightness;
};

} // namespace quill
