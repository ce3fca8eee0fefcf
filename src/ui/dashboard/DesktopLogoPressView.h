#pragma once

#include "core/async/Clock.h"

#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class Logger;

/// The mouse surface over the dashboard logo: a click on release inside it, hover in and out, and a
/// three-second press-and-hold. Shows the pointing hand and logs each stage of a press.
class DesktopLogoPressView final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onClick;
        std::function<void(bool)> onHoverChange;
        std::function<void()> onLongPress;
    };
    /// What the hold check asks of the desktop when the timer fires; replaceable for tests.
    struct Probes {
        std::function<bool(const QWidget&)> windowIsActive;
        std::function<bool()> primaryButtonDown;
    };

    static constexpr double kHoldSeconds = 3.0;
    static constexpr double kMovementTolerance = 18.0;

    /// `clock` and `logger` must outlive the view.
    DesktopLogoPressView(Clock& clock, Logger& logger, QWidget* parent = nullptr);
    ~DesktopLogoPressView() override;

    /// Replaces the previous callbacks.
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    void setProbes(Probes probes) { m_probes = std::move(probes); }

    [[nodiscard]] bool isPressing() const { return m_pressOrigin.has_value(); }
    [[nodiscard]] bool didLongPress() const { return m_didLongPress; }
    [[nodiscard]] bool holdPending() const { return m_holdTimer != nullptr; }

    void cancelPress();

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void holdTimerFired();
    void log(const QString& message);

    Clock& m_clock;
    Logger& m_logger;
    Callbacks m_callbacks;
    Probes m_probes;
    std::unique_ptr<TimerHandle> m_holdTimer;
    std::optional<QPointF> m_pressOrigin;
    bool m_didLongPress = false;
};

} // namespace quill
