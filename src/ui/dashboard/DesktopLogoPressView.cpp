/*
 * Turns raw mouse events into a click, a hover change or a long press. A left press records its
 * origin and schedules the hold timer; from there movement can cancel it, the timer can mark it as
 * long, and the release ends it. The origin is the sign that a press is open, and cancelPress()
 * clears it together with the timer and the long-press flag, so no part of one press leaks into
 * the next.
 */
#include "ui/dashboard/DesktopLogoPressView.h"

#include "diagnostics/Logger.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>

namespace quill {

DesktopLogoPressView::DesktopLogoPressView(Clock& clock, Logger& logger, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_logger(logger) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The logo carries the accessibility; this surface is only input.
    setAccessibleName(QString());
    m_probes.windowIsActive = [](const QWidget& widget) {
        const QWidget* window = widget.window();
        return window != nullptr && window->isVisible() && window->isActiveWindow();
    };
    m_probes.primaryButtonDown = [] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); };
}

DesktopLogoPressView::~DesktopLogoPressView() = default;

void DesktopLogoPressView::log(const QString& message) {
    m_logger.write(LogLevel::Info, message);
}

void DesktopLogoPressView::cancelPress() {
    m_holdTimer.reset();
    m_pressOrigin.reset();
    m_didLongPress = false;
}

bool DesktopLogoPressView::event(QEvent* event) {
    if (event->type() == QEvent::ParentAboutToChange) {
        // Moving to another window or out of one ends any press.
        cancelPress();
    }
    return QWidget::event(event);
}

void DesktopLogoPressView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (m_callbacks.onHoverChange) {
        m_callbacks.onHoverChange(true);
    }
}

void DesktopLogoPressView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_callbacks.onHoverChange) {
        m_callbacks.onHoverChange(false);
    }
}

void DesktopLogoPressView::mousePressEvent(QMouseEvent* event) {
    // Accepted here, so pressing the logo never reaches the window's drag region.
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    cancelPress();
    m_pressOrigin = event->position();
    m_didLongPress = false;
    log(QStringLiteral("[diagnostic-logo] press began"));
    // The callback may run after the view is gone; the QPointer is then null and nothing is
    // touched.
    QPointer<DesktopLogoPressView> self(this);
    m_holdTimer = m_clock.schedule(std::chrono::milliseconds(static_cast<int>(kHoldSeconds * 1000)), [self] {
        if (self) {
            self->holdTimerFired();
        }
    });
}

void DesktopLogoPressView::holdTimerFired() {
    // An unset probe counts as a no, so replacing the probes with empty functions rejects the
    // hold.
    const bool counts = m_pressOrigin && m_probes.windowIsActive && m_probes.windowIsActive(*this) &&
                        m_probes.primaryButtonDown && m_probes.primaryButtonDown();
    if (!counts) {
        cancelPress();
        return;
    }
    // The timer has fired; the press stays open so that its release ends it.
    m_holdTimer.reset();
    // Set before the callback runs, so that the release that follows is not taken for a click as
    // well.
    m_didLongPress = true;
    log(QStringLiteral("[diagnostic-logo] three-second hold recognized"));
    if (m_callbacks.onLongPress) {
        m_callbacks.onLongPress();
    }
}

void DesktopLogoPressView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_pressOrigin) {
        return;
    }
    const QPointF location = event->position();
    const QPointF delta = location - *m_pressOrigin;
    const bool outside = !QRectF(rect()).contains(location);
    // Distance is measured in a straight line from the origin: a move of (10, 14) is about 17.2
    // and keeps the press, (10, 15) is about 18.03 and cancels it. With the origin cleared, a
    // later release is no click even if the pointer has come back.
    if (outside || std::hypot(delta.x(), delta.y()) > kMovementTolerance) {
        log(QStringLiteral("[diagnostic-logo] press cancelled by movement"));
        cancelPress();
    }
}

void DesktopLogoPressView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Decided before cancelPress() clears the origin and the flag it depends on. The click
    // callback comes last, when the view already reports no open press.
    const bool click = m_pressOrigin && !m_didLongPress && QRectF(rect()).contains(event->position());
    log(QStringLiteral("[diagnostic-logo] press ended long=") +
        (m_didLongPress ? QStringLiteral("true") : QStringLiteral("false")));
    cancelPress();
    if (click && m_callbacks.onClick) {
        m_callbacks.onClick();
    }
}

} // namespace quill
