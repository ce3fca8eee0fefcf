#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QAbstractButton>

namespace quill {

/// The on-screen space bar: a keycap that sinks on every press pulse; a double click, or Space or Return
/// while it has the keyboard, stands for the double space. Takes no clicks while dimmed.
class FirstRunSpaceKey final : public QAbstractButton {
    Q_OBJECT
public:
    explicit FirstRunSpaceKey(Clock& clock, QWidget* parent = nullptr);

    /// Plays one press.
    void pulse();
    void setDimmed(bool dimmed);
    [[nodiscard]] bool isDimmed() const { return m_dimmed; }
    [[nodiscard]] double pressDepth() const { return m_press.value(); }

Q_SIGNALS:
    /// A click; `clickCount` is 2 for the second click of a double click.
    void pressedWithCount(int clickCount);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void release();

    Clock& m_clock;
    double m_zoom; // the desktop's font over the usual one: the key is drawn this much larger
    ClockAnimation m_press;
    std::unique_ptr<TimerHandle> m_releaseTimer;
    bool m_dimmed = false;
    bool m_doubleClick = false;
};

} // namespace quill
