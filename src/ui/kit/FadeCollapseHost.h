#pragma once

#include "core/async/Clock.h"
#include "ui/kit/FadeTransition.h"

#include <QWidget>

namespace quill {

/// Holds one widget that comes in fading while the host grows from nothing to the widget's height, and
/// goes away fading while the host shrinks back to nothing, so that what stands below moves along with
/// it instead of jumping when the widget is gone. The widget keeps its full height, its top at the
/// host's top; the host clips it.
class FadeCollapseHost final : public QWidget {
    Q_OBJECT
public:
    /// Takes `content` as its child.
    FadeCollapseHost(QWidget* content, Clock& clock, double seconds, CubicBezier curve, bool shown,
                     QWidget* parent = nullptr);

    void setShown(bool shown, bool animated = true) { m_fade.setShown(shown, animated); }
    [[nodiscard]] bool isShown() const { return m_fade.isShown(); }
    [[nodiscard]] const FadeTransition& fade() const { return m_fade; }

    [[nodiscard]] QSize sizeHint() const override;
    /// As narrow as the content can be (a row of long text cuts it), as high as it is now.
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] int fullHeight(int width) const;
    void place();

    QWidget* m_content; // owned through the Qt tree
    FadeTransition m_fade;
};

} // namespace quill
