/*
 * Paints an on/off switch from two progress values, each running from 0 to 1: one follows the
 * checked state, the other the hover reported by the press feedback. Every frame of either
 * repaints the widget, and `paintEvent` derives the knob's place and the colours from them. The
 * press feedback adds its scale, dimming and brightening on top.
 */
#include "ui/kit/SmallPillToggle.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/SettingsMetrics.h"
#include "ui/kit/ShapeGeometry.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quill {

namespace m = settings_metrics;

namespace {

// Blends each channel, alpha included, linearly: `t` 0 gives `from`, 1 gives `to`.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto lerp = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

} // namespace

SmallPillToggle::SmallPillToggle(Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_feedback(new PressFeedback(*this, PressStyle::refined, clock))
    , m_onProgress(clock, 0.0)
    , m_hoverProgress(clock, 0.0) {
    setCheckable(true);
    setFixedSize(m::kToggleWidth, m::kToggleHeight);
    setFocusPolicy(Qt::TabFocus);
    m_onProgress.setOnFrame([this](double) { update(); });
    m_hoverProgress.setOnFrame([this](double) { update(); });
    // `toggled` also fires when code calls `setChecked` with a new state, so the knob slides then
    // as well.
    connect(this, &QAbstractButton::toggled, this, &SmallPillToggle::animateState);
    connect(m_feedback, &PressFeedback::hoveringChanged, this, [this](bool hovering) {
        const bool reduce = MotionPreferences::shared().reduceMotion();
        m_hoverProgress.animateTo(hovering ? 1.0 : 0.0, reduce ? 0.0 : motion::kHoverSeconds,
                                  motion::kStandardCurve);
    });
}

QSize SmallPillToggle::sizeHint() const {
    return {m::kToggleWidth, m::kToggleHeight};
}

double SmallPillToggle::knobOffset(double progress) {
    // Distance from the track's centre: -11.675 when off, 0 halfway, +11.675 when on.
    return -m::kKnobOffset + 2.0 * m::kKnobOffset * progress;
}

void SmallPillToggle::animateState(bool on) {
    const bool reduce = MotionPreferences::shared().reduceMotion();
    m_onProgress.animateTo(on ? 1.0 : 0.0, reduce ? 0.0 : motion::kStateChangeSeconds,
                           motion::kStandardCurve);
}

void SmallPillToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Must come before any drawing, so that track, knob, dots and focus ring shrink and dim
    // together.
    m_feedback->applyTo(painter);

    const double on = m_onProgress.value();
    const double hover = m_hoverProgress.value();
    const QRectF track(0, 0, m::kToggleWidth, m::kToggleHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, m::kToggleCornerRadius, m::kToggleCornerRadius);
    painter.fillPath(trackPath, mix(theme::resolve(m::kTrack), theme::resolve(m::kTrackHovered), hover));

    const QColor knobOff = mix(theme::resolve(m::kKnobOff), theme::resolve(m::kKnobOffHovered), hover);
    // The hover blend is made first and the on colour laid over it: at full on, the hover tint is
    // gone and only `adjust` below still shows hovering on the knob.
    const QColor knob = mix(knobOff, theme::resolve(m::kKnobOn), on);
    const QColor dots = mix(theme::resolve(m::kDotsOff), theme::resolve(m::kDotsOn), on);

    // The track's centre is at x 21.5. Off puts the knob's centre at 9.825 and its left edge at 0;
    // on puts them at 33.175 and 23.35, its right edge meeting 43.
    const QPointF centre = track.center() + QPointF(knobOffset(on), 0.0);
    const QRectF knobRect(centre.x() - m::kKnobSize / 2.0, centre.y() - m::kKnobSize / 2.0, m::kKnobSize,
                          m::kKnobSize);
    QPainterPath knobPath;
    knobPath.addRoundedRect(knobRect, m::kToggleCornerRadius, m::kToggleCornerRadius);
    painter.fillPath(knobPath, m_feedback->adjust(knob));

    QPainterPath grip;
    grip.setFillRule(Qt::WindingFill);
    for (const QRectF& dot : shapes::centeredDots(knobRect.size(), m::kDotSize, m::kDotSpacing)) {
        // The dots are laid out relative to the knob's own corner, so they are shifted to travel
        // with it.
        grip.addRect(dot.translated(knobRect.topLeft()));
    }
    painter.fillPath(grip, dots);
    focus_ring::paint(painter, *this, focus_ring::roundedRect(track, m::kToggleCornerRadius));
}

} // namespace quill
