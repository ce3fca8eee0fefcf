#pragma once

#include "core/async/Clock.h"
#include "ui/kit/FadeTransition.h"

#include <QWidget>

namespace quill {

/// Holds one widget that comes in fading and sliding down from the host's top edge, and goes away
/// fading and sliding back up. The host takes the widget's height while it is shown or going.
class FadeSlideHost final : public QWidget {
    Q_OBJECT
public:
    /// Takes `content` as its child.
    FadeSlideHost(QWidget* content, Clock& clock, double seconds, CubicBezier curve, bool shown,
                  QWidget* parent = nullptr);

    void setShown(bool shown, bool animated = true) { m_fade.setShown(shown, animated); }
    [[nodiscard]] bool isShown() const { return m_fade.isShown(); }
    [[nodiscard]] const FadeTransition& fade() const { return m_fade; }
    /// Where the content stands now: 0 in place, negative while it is above.
    [[nodiscard]] int contentOffset() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QWidget* m_content; // owned through the Qt tree
    FadeTransition m_fade;
};

} // namespace quill
