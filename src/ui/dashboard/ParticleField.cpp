/*
 * Hosts the dot band as a widget: it gathers mode, morph, pointer and clock state into one
 * FrameInput, lets ParticleMotion compute the dots from it and draws them through the sprite
 * cache. Each change that can start or stop motion (activity, reduce motion, showing, hiding,
 * resizing, scrolling) ends in updateFrameTimer, which alone starts and drops the frame listener.
 * While no listener runs, state changes reach the screen through update(). Morph and hover times
 * are readings of clockTime(), so they can be subtracted from a frame's time.
 */
#include "ui/dashboard/ParticleField.h"

#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <chrono>
#include <cmath>

namespace quill {

namespace {

// Seconds from the Unix epoch to 1 January 2001, UTC, the origin of the particle clock.
constexpr double kReferenceDateOffset = 978307200.0;

} // namespace

ParticleField::ParticleField(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock) {
    // Without tracking, Qt sends move events only while a button is held, and the dots would not
    // follow a hovering pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // Equal ends mean no morph runs before the first change of kind.
    m_morphTarget = m_morphFrom = m_mode.morphValue();
    connect(&MotionPreferences::shared(), &MotionPreferences::reduceMotionChanged, this, [this] {
        updateFrameTimer();
        update();
    });
}

ParticleField::~ParticleField() = default;

double ParticleField::wallSeconds() const {
    return static_cast<double>(m_clock.now().toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

double ParticleField::clockTime() const {
    return m_animationClock.time(wallSeconds());
}

bool ParticleField::reduceMotion() const {
    return MotionPreferences::shared().reduceMotion();
}

void ParticleField::setMode(const ParticleMode& mode) {
    const double previous = m_mode.morphValue();
    m_mode = mode;
    // A change of progress alone leaves the morph untouched; only a switch between level and drift
    // starts one.
    if (mode.morphValue() != previous) {
        // Taken over from wherever a running morph is, so a quick switch back stays smooth.
        const double now = clockTime();
        // This must read the old target and start time before they are replaced. Halfway through
        // the eased part of a morph from 0 to 1 it yields 0.875, and the way back starts there.
        m_morphFrom = ParticleMotion::morphValue(m_morphFrom, m_morphTarget, m_morphStartedAt, now);
        m_morphTarget = mode.morphValue();
        m_morphStartedAt = now;
    }
    update();
}

void ParticleField::setVisualWorkActive(bool active) {
    m_visualWorkActive = active;
    synchroniseClock();
    updateFrameTimer();
    update();
}

void ParticleField::setBackdrop(const DynamicColor& backdrop) {
    m_backdrop = backdrop;
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAttribute(Qt::WA_NoSystemBackground);
    // Qt no longer clears the area before painting, so paintEvent has to fill the whole exposed
    // region itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    update();
}

void ParticleField::synchroniseClock() {
    m_animationClock.synchronise(m_visualWorkActive, wallSeconds());
}

void ParticleField::followScrolling() {
    QAbstractScrollArea* area = nullptr;
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr && area == nullptr;
         ancestor = ancestor->parentWidget()) {
        area = qobject_cast<QAbstractScrollArea*>(ancestor);
    }
    // Showing the band again under the same area must not connect its scroll bars a second time.
    // Under a different parent, the old area's filter and connections are removed first.
    if (area == m_scrollArea) {
        return;
    }
    if (m_scrollArea) {
        m_scrollArea->viewport()->removeEventFilter(this);
        disconnect(m_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
        disconnect(m_scrollArea->horizontalScrollBar(), nullptr, this, nullptr);
    }
    m_scrollArea = area;
    m_viewport = area != nullptr ? area->viewport() : nullptr;
    if (area != nullptr) {
        area->viewport()->installEventFilter(this);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &ParticleField::updateFrameTimer);
        connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                &ParticleField::updateFrameTimer);
    }
}

bool ParticleField::eventFilter(QObject* watched, QEvent* event) {
    // The viewport's events still arrive while the scroll area is being destroyed (closing its window
    // deactivates every widget in it): the area is not reached through here.
    if (event->type() == QEvent::Resize && watched == m_viewport) {
        updateFrameTimer();
    }
    // The event is only observed here; the base class lets it go on to the viewport.
    return QWidget::eventFilter(watched, event);
}

void ParticleField::updateFrameTimer() {
    // isVisible() stays true for a band scrolled out of view; the empty visible region is what
    // detects that case.
    const bool animate = m_visualWorkActive && !reduceMotion() && isVisible() && !visibleRegion().isEmpty();
    // An unchanged answer keeps the running listener, so scrolling does not restart the beat with
    // each step.
    if (animate == m_animating) {
        return;
    }
    m_animating = animate;
    m_frames.reset();
    if (animate) {
        // On the window's shared beat, after the other moving views of the page: painting at once
        // takes their updates along in one pass and spares the event loop a posted update request.
        constexpr auto period =
            std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / ParticleMotion::kFramesPerSecond));
        m_frames = FrameBeat::listen(
            m_clock, period, [this] { repaint(); }, FrameBeat::Order::last);
    }
}

ParticleMotion::FrameInput ParticleField::frameInput() const {
    ParticleMotion::FrameInput input;
    input.canvas = QSizeF(size());
    input.mode = m_mode;
    input.morphFrom = m_morphFrom;
    input.morphTarget = m_morphTarget;
    input.morphStartedAt = m_morphStartedAt;
    input.time = clockTime();
    input.reduceMotion = reduceMotion();
    input.hoverLocation = m_hoverLocation;
    input.lastHoverLocation = m_lastHoverLocation;
    input.hoverEndedAt = m_hoverEndedAt;
    // Resolved for every frame rather than stored, so the next paint picks up a changed colour.
    input.primary = theme::resolve(system_colors::kPrimaryLabel);
    return input;
}

void ParticleField::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (m_backdrop) {
        const QColor backdrop = theme::resolve(*m_backdrop);
        // Source replaces the old pixels even if the backdrop has alpha. The dots need SourceOver
        // again, or the transparent parts of their cells would punch holes into the backdrop.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : event->region()) {
            painter.fillRect(rect, backdrop);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    m_sprites.beginFrame(devicePixelRatioF());
    for (const auto& dot : ParticleMotion::frame(frameInput())) {
        m_sprites.draw(painter, dot.centre, dot.colour);
    }
    m_sprites.endFrame();
}

void ParticleField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateFrameTimer();
}

void ParticleField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followScrolling();
    // Appearing shows the final layout at once.
    m_morphTarget = m_morphFrom = m_mode.morphValue();
    synchroniseClock();
    updateFrameTimer();
}

void ParticleField::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateFrameTimer();
}

void ParticleField::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_hoverLocation = m_lastHoverLocation = event->position();
    updateStill();
}

void ParticleField::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    m_hoverLocation = m_lastHoverLocation = event->position();
    updateStill();
}

void ParticleField::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Only the current location is cleared. The last one stays as the centre from which the push
    // swings out, timed from m_hoverEndedAt.
    m_hoverLocation.reset();
    m_hoverEndedAt = clockTime();
    updateStill();
}

void ParticleField::updateStill() {
    // A moving band shows the change with its next frame; the pointer moves many times a frame.
    if (!m_animating) {
        update();
    }
}

} // namespace quill
