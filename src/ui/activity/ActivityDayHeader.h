#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QObject>
#include <QString>

namespace quill {

class PaintedButton;

/// The header of one day in the history list: the chevron, the day and its number of records on a
/// tint while the pointer is over it. The chevron turns a quarter (pointing down) while the day is open;
/// the turn and the tint follow the state along the page's curve. Lives as long as its button.
class ActivityDayHeader final : public QObject {
    Q_OBJECT
public:
    static constexpr double kTurnSeconds = 0.24;
    static constexpr double kHoverSeconds = 0.16;

    /// The button is owned by the caller (through the Qt tree); the header by the button.
    ActivityDayHeader(const QString& day, qsizetype count, bool collapsed, Clock& clock);

    [[nodiscard]] PaintedButton& button() const { return *m_button; }
    [[nodiscard]] const QString& day() const { return m_day; }
    [[nodiscard]] bool isCollapsed() const { return m_collapsed; }
    /// Turns the chevron to the new state, at once when `animated` is false or motion is reduced.
    void setCollapsed(bool collapsed, bool animated);

    /// 0 pointing right (collapsed) … 1 a quarter turn on, pointing down (open).
    [[nodiscard]] const ClockAnimation& turn() const { return m_turn; }
    /// 0 no tint … 1 the hover tint.
    [[nodiscard]] const ClockAnimation& hoverTint() const { return m_hover; }

private:
    void setHovering(bool hovering);

    QString m_day;
    bool m_collapsed;
    PaintedButton* m_button; // owns this header
    ClockAnimation m_turn;
    ClockAnimation m_hover;
};

} // namespace quill
