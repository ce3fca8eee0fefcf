#pragma once

#include <QObject>

class QWidget;

namespace quill {

/// Whether the application's windows appear in the task bar and the window switcher: on Linux this is
/// what showing the application in the Dock means. When off, every ordinary window carries
/// `_NET_WM_STATE_SKIP_TASKBAR` and `_NET_WM_STATE_SKIP_PAGER`; windows shown later follow the same
/// choice. Tool windows (toasts, overlays) never appear there anyway. Main thread only.
class TaskbarPresence final : public QObject {
    Q_OBJECT
public:
    explicit TaskbarPresence(bool shown, QObject* parent = nullptr);
    ~TaskbarPresence() override;
    TaskbarPresence(const TaskbarPresence&) = delete;
    TaskbarPresence& operator=(const TaskbarPresence&) = delete;

    [[nodiscard]] bool isShown() const { return m_shown; }
    /// Applies the choice to every ordinary window now, and to those shown later.
    void setShown(bool shown);

    /// Sets or clears the two states on one window (mapped or not); nothing off X11.
    static void apply(QWidget& window, bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_shown;
};

} // namespace quill
