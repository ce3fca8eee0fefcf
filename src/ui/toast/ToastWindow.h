#pragma once

#include "core/async/Clock.h"
#include "replacement/ToastSurface.h"
#include "ui/kit/ClockAnimation.h"

#include <QRect>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class ToastView;

/// The toast surface on the desktop: a frameless, always-on-top tool window that ignores input and
/// never takes focus, holding one toast view, at the bottom centre of the screen with the focused
/// field (else the screen under the pointer). Fades run on the clock. Main thread only.
class ToastWindow final : public ToastSurface {
public:
    /// Global bounds of the focused text field, when known.
    using FieldBoundsProvider = std::function<std::optional<QRect>()>;

    explicit ToastWindow(Clock& clock, FieldBoundsProvider fieldBounds = {});
    ~ToastWindow() override;
    ToastWindow(const ToastWindow&) = delete;
    ToastWindow& operator=(const ToastWindow&) = delete;

    [[nodiscard]] bool isBuilt() const override { return m_view != nullptr; }
    void build() override;
    void apply(const ToastContent& content, int cardWidth) override;
    void fadeIn() override;
    void fadeOut(std::function<void()> completion) override;
    void release() override;

    /// The window, while built.
    [[nodiscard]] ToastView* view() const { return m_view.get(); }
    [[nodiscard]] double opacity() const { return m_opacity.value(); }

private:
    void place();
    void finishFadeOut();

    Clock& m_clock;
    FieldBoundsProvider m_fieldBounds;
    std::unique_ptr<ToastView> m_view;
    ClockAnimation m_opacity;
    std::function<void()> m_fadeOutCompletion;
};

} // namespace quill
