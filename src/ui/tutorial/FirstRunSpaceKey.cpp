/*
 * Draws a keycap from a single animated depth, 0 at rest and 1 fully down, and turns mouse and
 * keyboard activation into `pressedWithCount`. The mouse goes through the button's own `clicked`,
 * with a flag marking the second click, while the keyboard emits a count of 2 directly on the key
 * press. Neither path moves the keycap: that is left to `pulse`, which sinks it and schedules its
 * release on the clock.
 */
#include "ui/tutorial/FirstRunSpaceKey.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SoftShadow.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/tutorial/TutorialMetrics.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace quill {

namespace m = tutorial_metrics;

namespace {

constexpr CubicBezier kEaseOut{0.0, 0.0, 0.58, 1.0};
constexpr int kShadowRoom = 16;
// The face starts this far from the top, so both shadow rooms counted in the widget's height lie
// below it: about 32 units at rest and 27 when the key is fully down.
constexpr int kTopRoom = 4;

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

} // namespace

FirstRunSpaceKey::FirstRunSpaceKey(Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_clock(clock)
    , m_zoom(fonts::bodyScale())
    , m_press(clock) {
    m_press.setOnFrame([this](double) { update(); });
    // Reached with Tab like any button: Space or Return on it stands for the double space.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("双击空格"));
    // Room around the keycap for its sinking and its shadows.
    // It grows with the desktop's font, as the tutorial around it does.
    setFixedSize(static_cast<int>(std::lround((m::kSpaceKeyWidth + 2 * kShadowRoom) * m_zoom)),
                 static_cast<int>(std::lround((m::kSpaceKeyHeight + kTopRoom + 2 * kShadowRoom) * m_zoom)));
    // Reading the flag also clears it, so the next single click counts as 1 again. A double click
    // therefore emits 1 for its first click and 2 for its second.
    connect(this, &QAbstractButton::clicked, this, [this] {
        const int count = std::exchange(m_doubleClick, false) ? 2 : 1;
        Q_EMIT pressedWithCount(count);
    });
}

void FirstRunSpaceKey::pulse() {
    // A pulse that comes before the last one was released drops that release, and the 90 ms start
    // anew.
    m_releaseTimer.reset();
    if (MotionPreferences::shared().reduceMotion()) {
        m_press.jumpTo(1.0);
    } else {
        m_press.animateTo(1.0, 0.07, kEaseOut);
    }
    // The wait applies with reduced motion too: the key then jumps down, stays for 90 ms and jumps
    // back, with no frames in between.
    m_releaseTimer = m_clock.schedule(std::chrono::milliseconds(90), [this] {
        m_releaseTimer.reset();
        release();
    });
}

void FirstRunSpaceKey::release() {
    m_releaseTimer.reset();
    if (MotionPreferences::shared().reduceMotion()) {
        m_press.jumpTo(0.0);
    } else {
        m_press.animateTo(0.0, 0.13, kEaseOut);
    }
}

// Disabling the widget is what stops clicks and keyboard use. The early return keeps a repeated
// call from starting the release again.
void FirstRunSpaceKey::setDimmed(bool dimmed) {
    if (dimmed == m_dimmed) {
        return;
    }
    m_dimmed = dimmed;
    setEnabled(!dimmed);
    setCursor(dimmed ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (dimmed) {
        release();
    }
    update();
}

void FirstRunSpaceKey::keyPressEvent(QKeyEvent* event) {
    const bool activates =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter arrives with the keypad modifier set, so that one is masked out. With Shift,
    // Control or another modifier the key goes to the base class instead.
    if (!activates || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats are accepted but emit nothing, so holding the key down stands for one double space.
    if (!event->isAutoRepeat() && !m_dimmed) {
        Q_EMIT pressedWithCount(2);
    }
}

void FirstRunSpaceKey::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept(); // taken on the press
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void FirstRunSpaceKey::mouseDoubleClickEvent(QMouseEvent* event) {
    // Set before the base class handles the second press, because `clicked` follows on its release
    // and reads the flag there.
    m_doubleClick = true;
    QAbstractButton::mouseDoubleClickEvent(event);
}

void FirstRunSpaceKey::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_zoom, m_zoom);
    const double down = m_dimmed ? 0.0 : m_press.value();
    // The face sinks by 5 units while the hard shadow's offset shrinks from 5 to 1. The shadow's
    // lower edge thus moves only from 5 to 6 units below the resting face, and the key seems to
    // sink into its base.
    const QRectF face(kShadowRoom + 0.5, kTopRoom + lerp(0.0, 5.0, down) + 0.5, m::kSpaceKeyWidth - 1,
                      m::kSpaceKeyHeight - 1);
    // The hard edge shadow, then the soft one, as the keycap's depth.
    SoftShadow{0.0, QPointF(0, lerp(5, 1, down)), QColor::fromRgbF(0, 0, 0, lerp(0.065, 0.04, down))}.paint(
        painter, face, m::kSpaceKeyRadius);
    SoftShadow{lerp(13, 4, down), QPointF(0, lerp(9, 2, down)),
               QColor::fromRgbF(0, 0, 0, lerp(0.18, 0.06, down))}
        .paint(painter, face, m::kSpaceKeyRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::resolve(m::kKeyFace));
    painter.drawRoundedRect(face, m::kSpaceKeyRadius, m::kSpaceKeyRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme::withOpacity(theme::resolve(system_colors::kPrimaryLabel), 0.085 / 0.85), 1));
    painter.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), m::kSpaceKeyRadius - 0.5,
                            m::kSpaceKeyRadius - 0.5);
    QFont font = fonts::system(10, QFont::Light);
    font.setPixelSize(10); // the painter's zoom grows it
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    painter.setFont(font);
    painter.setPen(theme::withOpacity(theme::resolve(system_colors::kPrimaryLabel), 0.52 / 0.85));
    painter.drawText(face, Qt::AlignCenter, QStringLiteral("空格 ×2"));
    // The ring's rectangle and its corner radius grow by the same width, which keeps its corners
    // concentric with the keycap's.
    focus_ring::paint(painter, *this,
                      focus_ring::roundedRect(face.adjusted(-focus_ring::kWidth, -focus_ring::kWidth,
                                                            focus_ring::kWidth, focus_ring::kWidth),
                                              m::kSpaceKeyRadius + focus_ring::kWidth));
}

} // namespace quill
