/*
 * Slides its content by moving it up by the share of its height that the fade still lacks, while
 * the host's size hint stays at the full height.
 */
#include "ui/kit/FadeSlideHost.h"

#include <cmath>

namespace quill {

FadeSlideHost::FadeSlideHost(QWidget* content, Clock& clock, double seconds, CubicBezier curve, bool shown,
                             QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_fade(*this, clock, seconds, curve, shown) {
    m_content->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_fade.setOnFrame([this](double) { place(); });
    place();
}

int FadeSlideHost::contentOffset() const {
    // A height of 40 at opacity 0.25 gives -30, so the content's lowest 10 pixels show.
    return -static_cast<int>(std::lround((1.0 - m_fade.opacity().value()) * sizeHint().height()));
}

QSize FadeSlideHost::sizeHint() const {
    return m_content->sizeHint();
}

void FadeSlideHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void FadeSlideHost::place() {
    m_content->setGeometry(0, contentOffset(), width(), sizeHint().height());
}

} // namespace quill
