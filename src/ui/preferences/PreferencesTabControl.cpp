/*
 * Draws the segmented tab bar and turns mouse and keyboard input into one selected segment. Press,
 * move and release share the segment where the press began, and a click counts when it ends there;
 * the keys take a shorter way to the same two steps, selectSegment and then the activated signal.
 * Two clock animations hold the hover opacity and the pill's place in segment units, and their
 * frames request the repaints in which paintEvent reads them. Hit testing and painting both divide
 * the track by the number of labels, so they have to change together.
 */
#include "ui/preferences/PreferencesTabControl.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferencesMetrics.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace quill {

namespace m = preferences_metrics;

namespace {

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    // Half the height as the radius gives round ends: a track 42 high gets corners of 21.
    path.addRoundedRect(rect, rect.height() / 2.0, rect.height() / 2.0);
    return path;
}

// The setting is read for each animation, so a change applies from the next one; a zero duration
// replaces the slide or fade.
double slideSeconds(double seconds) {
    return MotionPreferences::shared().reduceMotion() ? 0.0 : seconds;
}

} // namespace

PreferencesTabControl::PreferencesTabControl(QStringList labels, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_labels(std::move(labels))
    , m_hoverProgress(clock, 0.0)
    , m_selectedPosition(clock, 0.0) {
    setFixedSize(m::kTabBarWidth, m::kTabBarHeight);
    // Without tracking, Qt sends move events only while a button is down, and hoverAt would miss a
    // passing pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // Tab reaches the bar, while a click leaves the keyboard focus where it is.
    setFocusPolicy(Qt::TabFocus);
    nameSelection();
    m_hoverProgress.setOnFrame([this](double) { update(); });
    m_selectedPosition.setOnFrame([this](double) { update(); });
}

QSize PreferencesTabControl::sizeHint() const {
    return {m::kTabBarWidth, m::kTabBarHeight};
}

QRectF PreferencesTabControl::trackRect() const {
    const QRectF bounds = rect();
    // The track is centred vertically: in a bar 52 high, a track 42 high starts at 26 - 21 = 5.
    return {bounds.left(), bounds.center().y() - m::kTrackHeight / 2.0, bounds.width(), m::kTrackHeight};
}

QRectF PreferencesTabControl::pillRect(double position) const {
    const QRectF track = trackRect();
    // Fewer than two labels give one pill as wide as the track, which also keeps an empty list
    // from dividing by zero. The position may be fractional during a slide: with three labels on a
    // 300-wide track, 1.5 puts the left edge at 150 plus the inset.
    const auto count = m_labels.size() >= 2 ? m_labels.size() : 1;
    const double width = track.width() / static_cast<double>(count);
    return {track.left() + position * width + m::kPillInset, track.top() + m::kPillInset,
            width - 2.0 * m::kPillInset, track.height() - 2.0 * m::kPillInset};
}

std::optional<int> PreferencesTabControl::segmentAt(QPointF point) const {
    const QRectF track = trackRect();
    if (m_labels.isEmpty() || !track.contains(point)) {
        return std::nullopt;
    }
    const double width = track.width() / static_cast<double>(m_labels.size());
    const int index = static_cast<int>(std::floor((point.x() - track.left()) / width));
    // QRectF::contains accepts the right edge itself: with three segments of 100, x = 300 gives
    // index 3, which the clamp brings back to 2.
    return std::clamp(index, 0, static_cast<int>(m_labels.size()) - 1);
}

// Emits nothing, so code can move the pill without setting off a page change; the mouse and key
// handlers emit activated themselves afterwards.
void PreferencesTabControl::selectSegment(int segment) {
    m_selectedSegment = segment;
    if (!isVisible()) {
        m_selectedPosition.jumpTo(segment);
    } else {
        m_selectedPosition.animateTo(segment, slideSeconds(motion::kPageSlideSeconds),
                                     motion::kStandardCurve);
    }
    nameSelection();
    update();
}

// One stop for all the tabs: its name says which page is open, and changes with it.
void PreferencesTabControl::nameSelection() {
    // An index outside the labels leaves the previous name in place.
    if (m_selectedSegment >= 0 && m_selectedSegment < m_labels.size()) {
        setAccessibleName(QStringLiteral("设置页面：%1").arg(m_labels.at(m_selectedSegment)));
    }
}

void PreferencesTabControl::animateHover(double target) {
    m_hoverProgress.animateTo(target, slideSeconds(motion::kHoverSeconds), motion::kStandardCurve);
}

void PreferencesTabControl::hoverAt(QPointF point) {
    const auto segment = segmentAt(point);
    if (!segment) {
        if (!m_hoveredSegment) {
            return;
        }
        // Off the track there is no segment left to draw a highlight on, so the fade is cut to
        // zero instead of being played out.
        m_hoverProgress.jumpTo(0.0);
        m_hoveredSegment.reset();
        animateHover(0.0);
        return;
    }
    if (segment == m_hoveredSegment) {
        // leaveEvent starts a fade-out but keeps the hovered segment; coming back to it turns the
        // fade round from its present value.
        if (m_hoverProgress.target() < 1.0) {
            animateHover(1.0);
        }
        return;
    }
    // The one progress value serves whichever segment is hovered, so a new one has to start from
    // zero or it would inherit the old one's opacity.
    m_hoverProgress.jumpTo(0.0);
    m_hoveredSegment = segment;
    animateHover(1.0);
}

void PreferencesTabControl::updateCursor(QPointF point) {
    // The bar is taller than the track, and the strips above and below it keep the ordinary
    // cursor.
    if (trackRect().contains(point)) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void PreferencesTabControl::mouseMoveEvent(QMouseEvent* event) {
    const QPointF point = event->position();
    updateCursor(point);
    // During a press the hover stands still; the pressed look goes when the pointer leaves the
    // original segment and returns with it.
    if (m_pressOrigin) {
        const auto segment = segmentAt(point);
        m_pressedSegment = segment == m_pressOrigin ? m_pressOrigin : std::nullopt;
        update();
        return;
    }
    hoverAt(point);
}

void PreferencesTabControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const auto segment = segmentAt(event->position());
    if (!segment) {
        return;
    }
    m_pressOrigin = segment;
    m_pressedSegment = segment;
    update();
}

void PreferencesTabControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressOrigin) {
        return;
    }
    const auto origin = *m_pressOrigin;
    const bool over = segmentAt(event->position()) == origin;
    // The press state is cleared before the signal, so a slot connected to activated finds the bar
    // at rest. The origin was copied out first for that reason.
    m_pressOrigin.reset();
    m_pressedSegment.reset();
    update();
    if (!over) {
        return;
    }
    const int segment = std::clamp(origin, 0, static_cast<int>(m_labels.size()) - 1);
    // Selecting comes before emitting, so listeners already read the new selectedSegment.
    if (segment != m_selectedSegment) {
        selectSegment(segment);
    }
    Q_EMIT activated(segment);
}

void PreferencesTabControl::keyPressEvent(QKeyEvent* event) {
    const int last = static_cast<int>(m_labels.size()) - 1;
    std::optional<int> segment;
    switch (event->key()) {
    case Qt::Key_Left:
        segment = std::max(m_selectedSegment - 1, 0);
        break;
    case Qt::Key_Right:
        segment = std::min(m_selectedSegment + 1, last);
        break;
    case Qt::Key_Home:
        segment = 0;
        break;
    case Qt::Key_End:
        segment = last;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even at either end, so an arrow key that cannot move the selection does not pass on
    // to the parent.
    event->accept();
    // With three labels, Right on segment 2 gives min(3, 2) = 2 and nothing is emitted; with no
    // labels, last is -1.
    if (last < 0 || *segment == m_selectedSegment) {
        return;
    }
    selectSegment(*segment);
    Q_EMIT activated(*segment);
}

void PreferencesTabControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void PreferencesTabControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void PreferencesTabControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    animateHover(0.0);
    // The press origin stays, so a release back over that segment still completes the click.
    m_pressedSegment.reset();
    update();
}

void PreferencesTabControl::paintEvent(QPaintEvent*) {
    if (m_labels.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF track = trackRect();
    painter.fillPath(capsule(track), theme::resolve(m::kTrackFill));

    // The selected segment gets no hover fill, since the pill marks it already.
    if (m_hoveredSegment && m_hoveredSegment != m_selectedSegment) {
        const bool pressed = m_pressedSegment == m_hoveredSegment;
        const QColor fill = theme::resolve(pressed ? m::kHoverPressedFill : m::kHoverFill);
        painter.fillPath(capsule(pillRect(*m_hoveredSegment)),
                         theme::withOpacity(fill, m_hoverProgress.value()));
    }
    const QRectF pill = pillRect(m_selectedPosition.value());
    painter.fillPath(capsule(pill), theme::resolve(m::kSelectedFill));
    if (m_pressedSegment == m_selectedSegment) {
        painter.fillPath(capsule(pill.adjusted(1, 1, -1, -1)), theme::resolve(m::kSelectedPressFill));
    }
    // Where the keyboard is: a ring around the selected segment.
    focus_ring::paint(painter, *this, capsule(pill.adjusted(1, 1, -1, -1)));
    // The path is inset by half the pen's width, so the whole 0.5 stroke falls inside the track.
    QPen outline(theme::resolve(m::kTrackOutline), 0.5);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsule(track.adjusted(0.25, 0.25, -0.25, -0.25)));

    const double width = track.width() / static_cast<double>(m_labels.size());
    for (int i = 0; i < m_labels.size(); ++i) {
        const bool selected = i == m_selectedSegment;
        // The desktop's font, grown with it: the pills have room for twice the usual size.
        const QFont font = fonts::system(m::kTabLabelSize, selected ? QFont::Bold : QFont::Light);
        painter.setFont(font);
        painter.setPen(selected ? theme::resolve(m::kSelectedText)
                                : theme::withOpacity(theme::resolve(system_colors::kPrimaryLabel),
                                                     m::kUnselectedLabelOpacity));
        const QFontMetricsF metrics(font);
        const QString& label = m_labels.at(i);
        const QSizeF size(metrics.horizontalAdvance(label), metrics.height());
        const QPointF centre(track.left() + (i + 0.5) * width, track.center().y());
        // Rounding down puts the box on whole coordinates and may shift it left by almost one
        // unit; the extra unit of width makes up for that.
        const QRectF box(std::floor(centre.x() - size.width() / 2.0),
                         std::floor(centre.y() - size.height() / 2.0), size.width() + 1.0, size.height());
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, label);
    }
}

} // namespace quill
