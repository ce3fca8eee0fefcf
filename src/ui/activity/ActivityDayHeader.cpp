/*
 * Paints and animates the clickable header of one day and tells screen readers whether that day is
 * open. The constructor builds the button; its painter reads two clock-driven values, the
 * chevron's turn and the hover tint, and each animation frame asks the button to repaint.
 * setCollapsed stores the open state as a dynamic property, which the accessible interface reads
 * back, then starts the turn and announces the change. A click is not handled here: ActivityPage
 * connects it and later calls setCollapsed.
 */
#include "ui/activity/ActivityDayHeader.h"

#include "ui/activity/ActivityMetrics.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/LineSymbol.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quill {

namespace a = activity_metrics;

namespace {

// Whether a day header's day is open, for screen readers.
const char* const kDayExpandedProperty = "quill.dayExpanded";

// Keeps no copy of the state: each query reads the button's property, so the answer cannot lag
// behind setCollapsed.
class DayHeaderAccessible final : public QAccessibleWidget {
public:
    explicit DayHeaderAccessible(QWidget* header)
        : QAccessibleWidget(header, QAccessible::Button) {}

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool expanded = widget()->property(kDayExpandedProperty).toBool();
        state.expandable = true;
        state.expanded = expanded;
        state.collapsed = !expanded;
        return state;
    }
    [[nodiscard]] QStringList actionNames() const override { return {pressAction()}; }
    // Goes through click(), so a screen reader's press takes the same signal path as the mouse.
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            static_cast<QAbstractButton*>(widget())->click();
        }
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt tries the installed factories with an object's class name. Other PaintedButtons lack the
// property and get nullptr here, which leaves them to the remaining factories.
QAccessibleInterface* dayHeaderAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String("quill::PaintedButton") && object != nullptr &&
        object->property(kDayExpandedProperty).isValid()) {
        return new DayHeaderAccessible(static_cast<QWidget*>(object));
    }
    return nullptr;
}

// True when a change has to jump to its end: the caller asked for no animation, or the user
// reduced motion.
bool still(bool animated) {
    return !animated || MotionPreferences::shared().reduceMotion();
}

} // namespace

ActivityDayHeader::ActivityDayHeader(const QString& day, qsizetype count, bool collapsed, Clock& clock)
    : m_day(day)
    , m_collapsed(collapsed)
    , m_turn(clock, collapsed ? 0.0 : 1.0)
    , m_hover(clock, 0.0) {
    // The turn starts at its end value (0 closed, 1 open), so a freshly built header does not
    // animate into place.
    const QFont dayFont = fonts::brand(a::kDayTitleSize, QFont::Bold);
    const int height = 2 * a::kDayHeaderVerticalPadding + QFontMetrics(dayFont).height();
    m_button = new PaintedButton(
        [this, day, count](QPainter& painter, const QRectF& bounds, const auto&) {
            if (m_hover.value() > 0.0) {
                QPainterPath shape;
                shape.addRoundedRect(bounds, a::kDayHeaderRadius, a::kDayHeaderRadius);
                const QColor tint = theme::resolve(a::kDayHeaderHover);
                painter.fillPath(shape, theme::withOpacity(tint, m_hover.value()));
            }
            double x = a::kDayHeaderHorizontalPadding;
            const QColor tertiary = theme::resolve(system_colors::kTertiaryLabel);
            painter.save();
            // The origin moves to the chevron's centre, 8 + 5 = 13 from the left, so that it
            // rotates about itself; a turn of 0.5 gives 45 degrees.
            painter.translate(x + a::kDayChevronSize / 2.0, bounds.center().y());
            painter.rotate(90.0 * m_turn.value());
            line_symbol::paint(painter,
                               QRectF(-a::kDayChevronSize / 2.0, -a::kDayChevronSize / 2.0,
                                      a::kDayChevronSize, a::kDayChevronSize),
                               QStringLiteral("chevron.right"), tertiary);
            painter.restore();
            // The title starts at 8 + 10 + 8 = 26.
            x += a::kDayChevronSize + a::kDayHeaderSpacing;
            const QFont titleFont = fonts::brand(a::kDayTitleSize, QFont::Bold);
            painter.setFont(titleFont);
            painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
            const double dayWidth = QFontMetrics(titleFont).horizontalAdvance(day);
            painter.drawText(QRectF(x, 0, dayWidth + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             day);
            x += dayWidth + a::kDayHeaderSpacing;
            painter.setFont(fonts::brand(a::kDayCountSize));
            painter.setPen(tertiary);
            painter.drawText(QRectF(x, 0, 60, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::number(count));
        },
        QSize(200, height), PressStyle::quiet, clock);
    // Reverses the usual ownership: the button deletes the header, so m_button stays valid for the
    // header's working life.
    setParent(m_button);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A function-local static, so the factory is installed with the first header and not again for
    // later ones.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(dayHeaderAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    // Set before the accessible name, because naming a widget can make Qt create its accessible
    // interface, and the factory recognises the button by this property.
    m_button->setProperty(kDayExpandedProperty, !collapsed);
    m_button->setAccessibleName(day);
    // ActivityPage finds the button by this name to give the focus back after a rebuild.
    m_button->setObjectName(QStringLiteral("activity.day:") + day);
    m_button->setFocusRingRadius(a::kDayHeaderRadius);
    m_turn.setOnFrame([this](double) { m_button->update(); });
    m_hover.setOnFrame([this](double) { m_button->update(); });
    connect(m_button, &PaintedButton::hoveringChanged, this, &ActivityDayHeader::setHovering);
}

void ActivityDayHeader::setCollapsed(bool collapsed, bool animated) {
    // Makes repeated calls from a page refresh harmless: no new turn and no announcement.
    if (collapsed == m_collapsed) {
        return;
    }
    m_collapsed = collapsed;
    // Written before the event below, since a screen reader may ask for the state as soon as it
    // hears of the change.
    m_button->setProperty(kDayExpandedProperty, !collapsed);
    m_turn.animateTo(collapsed ? 0.0 : 1.0, still(animated) ? 0.0 : kTurnSeconds, motion::kStandardCurve);
    if (QAccessible::isActive()) {
        // These flags name which states changed, not their new values; both flip together, so both
        // are set.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(m_button, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void ActivityDayHeader::setHovering(bool hovering) {
    m_hover.animateTo(hovering ? 1.0 : 0.0, still(true) ? 0.0 : kHoverSeconds, motion::kStandardCurve);
}

} // namespace quill
