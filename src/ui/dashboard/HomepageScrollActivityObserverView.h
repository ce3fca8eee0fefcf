#pragma once

#include "core/async/Clock.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace quill {

/// An invisible view inside scrolled content that tells when the user starts and stops scrolling
/// its enclosing scroll area (wheel or touchpad, or dragging the scroller). It attaches itself on the
/// next turn of the event loop after it moves to another parent or window.
class HomepageScrollActivityObserverView final : public QWidget {
    Q_OBJECT
public:
    /// Wheel input carries no end on this desktop: scrolling counts as ended after this quiet time.
    static constexpr double kQuietSeconds = 0.25;

    /// `clock` must outlive the view.
    explicit HomepageScrollActivityObserverView(Clock& clock, QWidget* parent = nullptr);
    ~HomepageScrollActivityObserverView() override;

    /// Told true when a live scroll starts and false when it ends.
    void setOnScrollingChanged(std::function<void(bool)> callback);
    /// Follows `scrollArea` (none stops following); the same area again changes nothing.
    void observe(QAbstractScrollArea* scrollArea);
    [[nodiscard]] QAbstractScrollArea* observedScrollArea() const { return m_observed.data(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleAttachment();
    void detach();
    void liveScrollDidStart();
    void liveScrollDidEnd();

    Clock& m_clock;
    std::function<void(bool)> m_onScrollingChanged = [](bool) {};
    QPointer<QAbstractScrollArea> m_observed;
    QPointer<QWidget> m_observedViewport;
    std::vector<QMetaObject::Connection> m_connections;
    std::unique_ptr<TimerHandle> m_quiet;
    bool m_wheelScrolling = false;
    bool m_sliderDragging = false;
};

} // namespace quill
