#pragma once

#include "core/async/Clock.h"
#include "settings/DynamicColor.h"
#include "ui/dashboard/StatusCardConnection.h"
#include "ui/kit/ClockAnimation.h"

#include <QAbstractButton>

namespace quill {

class PressFeedback;

/// The small connection badge in the status card's header: a coloured dot and a word, on a soft
/// capsule. Clicking it is the card's badge action.
class StatusBadge final : public QAbstractButton {
    Q_OBJECT
public:
    explicit StatusBadge(Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] StatusCardConnection state() const { return m_state; }
    [[nodiscard]] bool custom() const { return m_custom; }
    /// `custom` uses the wording of a custom preset.
    void setState(StatusCardConnection state, bool custom);

    [[nodiscard]] static QString text(StatusCardConnection state, bool custom);
    [[nodiscard]] static DynamicColor dotColour(StatusCardConnection state);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatusCardConnection m_state = StatusCardConnection::unknown;
    StatusCardConnection m_previous = StatusCardConnection::unknown;
    bool m_custom = false;
    ClockAnimation m_change;
    PressFeedback* m_feedback; // owned by this widget (Qt parent)
};

} // namespace quill
