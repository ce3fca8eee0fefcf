/*
 * Merges two signs of scrolling, wheel events on the viewport and presses on the vertical scroll
 * bar's slider, into one started/ended callback. A zero-delay search finds the enclosing scroll
 * area and hands it to observe(), which drops the old hooks before adding new ones. Two flags
 * record which source is active: a start is reported when the first sets in, an end when the last
 * one stops.
 */
#include "ui/dashboard/HomepageScrollActivityObserverView.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace quill {

HomepageScrollActivityObserverView::HomepageScrollActivityObserverView(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    scheduleAttachment();
}

HomepageScrollActivityObserverView::~HomepageScrollActivityObserverView() {
    detach();
}

void HomepageScrollActivityObserverView::setOnScrollingChanged(std::function<void(bool)> callback) {
    // An empty callback becomes a no-op, so the start and end reports can call it unchecked;
    // calling an empty std::function would throw.
    m_onScrollingChanged = callback ? std::move(callback) : [](bool) {};
}

bool HomepageScrollActivityObserverView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        scheduleAttachment();
    }
    return QWidget::event(event);
}

void HomepageScrollActivityObserverView::scheduleAttachment() {
    // On the next turn, when the hierarchy around the view is complete.
    QTimer::singleShot(0, this, [this] {
        // The nearest scroll area wins when several are nested; with none among the ancestors,
        // observe() gets null and stops following.
        QAbstractScrollArea* enclosing = nullptr;
        for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
                enclosing = area;
                break;
            }
        }
        observe(enclosing);
    });
}

void HomepageScrollActivityObserverView::detach() {
    for (const auto& connection : m_connections) {
        disconnect(connection);
    }
    m_connections.clear();
    if (m_observedViewport) {
        m_observedViewport->removeEventFilter(this);
    }
    m_observedViewport.clear();
    m_quiet.reset();
    m_wheelScrolling = false;
    m_sliderDragging = false;
}

void HomepageScrollActivityObserverView::observe(QAbstractScrollArea* scrollArea) {
    // Show events repeat the search, so finding the same area again must not disturb a scroll in
    // progress.
    if (scrollArea == m_observed.data()) {
        return;
    }
    detach();
    m_observed = scrollArea;
    if (scrollArea == nullptr) {
        return;
    }
    m_observedViewport = scrollArea->viewport();
    m_observedViewport->installEventFilter(this);
    QScrollBar* bar = scrollArea->verticalScrollBar();
    m_connections.push_back(connect(bar, &QScrollBar::sliderPressed, this, [this] {
        m_sliderDragging = true;
        if (!m_wheelScrolling) {
            liveScrollDidStart();
        }
    }));
    m_connections.push_back(connect(bar, &QScrollBar::sliderReleased, this, [this] {
        // Wheel input may still be running at release; its quiet timer then reports the end.
        m_sliderDragging = false;
        if (!m_wheelScrolling) {
            liveScrollDidEnd();
        }
    }));
}

bool HomepageScrollActivityObserverView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_observedViewport.data() && event->type() == QEvent::Wheel) {
        if (!m_wheelScrolling) {
            m_wheelScrolling = true;
            if (!m_sliderDragging) {
                liveScrollDidStart();
            }
        }
        // Each wheel event renews the 0.25 * 1000 = 250 ms wait, so events at 0 and 200 ms belong
        // to one scroll that ends at about 450 ms. This relies on a replaced handle no longer
        // firing.
        m_quiet = m_clock.schedule(std::chrono::milliseconds(static_cast<int>(kQuietSeconds * 1000)), [this] {
            m_wheelScrolling = false;
            if (!m_sliderDragging) {
                liveScrollDidEnd();
            }
        });
    }
    // The wheel event is only watched: the base filter returns false, so the viewport still
    // receives it and scrolls.
    return QWidget::eventFilter(watched, event);
}

void HomepageScrollActivityObserverView::liveScrollDidStart() {
    m_onScrollingChanged(true);
}

void HomepageScrollActivityObserverView::liveScrollDidEnd() {
    m_onScrollingChanged(false);
}

} // namespace quill
