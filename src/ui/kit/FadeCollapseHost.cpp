/*
 * Ties the host's height to a fade: the opacity is also the share of the content's full height
 * that the host asks its layout for. Each frame calls updateGeometry to have the layout read the
 * hint again, and place keeps the content at full height. The fixed vertical policy makes the hint
 * binding.
 */
#include "ui/kit/FadeCollapseHost.h"

#include <QEvent>
#include <cmath>

namespace quill {

FadeCollapseHost::FadeCollapseHost(QWidget* content, Clock& clock, double seconds, CubicBezier curve,
                                   bool shown, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_fade(*this, clock, seconds, curve, shown) {
    m_content->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_fade.setOnFrame([this](double) {
        updateGeometry();
        place();
    });
    // The transition reports no frame on construction, so the first placing is done here.
    place();
}

int FadeCollapseHost::fullHeight(int width) const {
    return m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
}

QSize FadeCollapseHost::sizeHint() const {
    const QSize content = m_content->sizeHint();
    // Until the host has a width, the content's preferred width stands in for it.
    return {content.width(), heightForWidth(width() > 0 ? width() : content.width())};
}

QSize FadeCollapseHost::minimumSizeHint() const {
    return {m_content->minimumSizeHint().width(), sizeHint().height()};
}

bool FadeCollapseHost::hasHeightForWidth() const {
    return m_content->hasHeightForWidth();
}

int FadeCollapseHost::heightForWidth(int width) const {
    // A full height of 81 at opacity 0.5 gives 41.
    return static_cast<int>(std::lround(fullHeight(width) * m_fade.opacity().value()));
}

bool FadeCollapseHost::event(QEvent* event) {
    // The content's own size changed (it has no layout of ours to tell).
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        // The host's own size may stay the same, in which case no resizeEvent would place the
        // content.
        place();
    }
    return QWidget::event(event);
}

void FadeCollapseHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void FadeCollapseHost::place() {
    m_content->setGeometry(0, 0, width(), fullHeight(width()));
}

} // namespace quill
