/*
 * Paints one toast card and decides when it needs repainting. Content, card width and colour
 * scheme go into a ToastCardLayout that painting, the mask and the fitting size all read, so it
 * has to be rebuilt before they are. The pulse stores only its start time: a timer requests
 * repaints while the marker should move, and painting works out the opacity from the clock. Shadow
 * images are kept between paints and rendered again when their inputs change.
 */
#include "ui/toast/ToastView.h"

#include "replacement/ToastController.h"
#include "settings/AppearanceCenter.h"
#include "ui/kit/DevicePixelMask.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SoftShadow.h"
#include "ui/kit/Theme.h"
#include "ui/toast/StatusSymbol.h"
#include "ui/toast/ToastCopy.h"
#include "ui/toast/ToastMetrics.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quill {

namespace m = toast_metrics;

ToastView::ToastView(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_cardWidth(ToastController::kCardWidth) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Builds a layout for the empty content at once, because the other methods dereference
    // m_layout without a check.
    rebuildLayout();
    // The layout holds the foreground colour of the diff runs, so a repaint alone would keep the
    // old one.
    connect(&AppearanceCenter::shared(), &AppearanceCenter::effectiveSchemeChanged, this, [this] {
        rebuildLayout();
        update();
    });
    connect(&MotionPreferences::shared(), &MotionPreferences::reduceMotionChanged, this, [this] {
        updatePulse();
        update();
    });
}

ToastView::~ToastView() = default;

// The widget's size is left alone here; ToastWindow::apply resizes it to fittingSize() afterwards.
// The layout must be rebuilt before updateMask(), which takes the card's size and corner radius
// from it.
void ToastView::setContent(const ToastContent& content, int cardWidth) {
    m_content = content;
    m_cardWidth = cardWidth;
    setAccessibleName(content.resolvedAccessibilityLabel());
    rebuildLayout();
    m_pulseStartSeconds = m_clock.uptimeSeconds();
    updatePulse();
    updateMask();
    update();
}

void ToastView::setOpaqueDesktop(bool opaque) {
    m_opaqueDesktop = opaque;
    updateMask();
    update();
}

QRectF ToastView::cardRect() const {
    return {QPointF(m::kShadowPadding, m::kShadowPadding), m_layout->cardSize()};
}

// With an opaque desktop the mask follows the rounded card, which leaves the shadow margin outside
// it. It depends on the layout, so it is set again with new content as well as when the desktop
// changes.
void ToastView::updateMask() {
    if (!m_opaqueDesktop) {
        DevicePixelMask::of(*this).clear();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(cardRect(), m_layout->cornerRadius(), m_layout->cornerRadius());
    DevicePixelMask::of(*this).set(shape);
}

QSize ToastView::fittingSize() const {
    const QSizeF size = m_layout->windowSize();
    // Rounds up so that a fractional size loses no pixels: a height of 160.4 gives 161.
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

double ToastView::markerOpacity() const {
    return toast_copy::markerOpacity(m_content.showsProgress, MotionPreferences::shared().reduceMotion(),
                                     m_clock.uptimeSeconds() - m_pulseStartSeconds);
}

void ToastView::rebuildLayout() {
    m_layout = std::make_unique<ToastCardLayout>(m_content, m_cardWidth, theme::resolve(m::kForeground));
}

// Starts or drops the repaint timer to match the content, the motion preference and visibility. A
// running timer is kept, since new content restarts the pulse through m_pulseStartSeconds alone.
void ToastView::updatePulse() {
    const bool pulsing =
        m_content.showsProgress && !MotionPreferences::shared().reduceMotion() && isVisible();
    if (!pulsing) {
        m_pulseTimer.reset();
        return;
    }
    if (!m_pulseTimer) {
        m_pulseTimer = std::make_unique<RepeatingTimer>(
            m_clock, std::chrono::milliseconds(motion::kFrameMilliseconds),
            [this] { update(m_layout->markerBox().translated(cardRect().topLeft()).toAlignedRect()); });
    }
}

void ToastView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Content set while the view was hidden got no timer, so the pulse starts here.
    updatePulse();
}

void ToastView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_pulseTimer.reset();
}

void ToastView::paintShadows(QPainter& painter, const QRectF& card) {
    const SoftShadow large{m::kLargeShadowRadius, QPointF(0, m::kLargeShadowOffsetY),
                           theme::resolve(m::kLargeShadow)};
    const SoftShadow small{m::kSmallShadowRadius, QPointF(0, m::kSmallShadowOffsetY),
                           theme::resolve(m::kSmallShadow)};
    const double radius = m_layout->cornerRadius();
    const qreal ratio = painter.device()->devicePixelRatioF();
    auto& cache = m_shadows;
    // The fresh cache has a pixel ratio of 0, so the first paint renders both images. The card's
    // position is not compared, as the images depend on its size only.
    if (cache.cardSize != card.size() || cache.cornerRadius != radius || cache.largeColour != large.colour ||
        cache.smallColour != small.colour || cache.devicePixelRatio != ratio) {
        // The values are positional and must keep the order of ShadowCache's fields.
        cache = {card.size(),
                 radius,
                 large.colour,
                 small.colour,
                 ratio,
                 large.render(card.size(), radius, ratio),
                 small.render(card.size(), radius, ratio)};
        m_shadowRenders += 2;
    }
    large.paintImage(painter, cache.large, card);
    small.paintImage(painter, cache.small, card);
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Source mode overwrites the old pixels with transparency; drawn over them in the normal mode,
    // a transparent fill would change nothing and translucent shadows would build up.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const ToastCardLayout& layout = *m_layout;
    const QRectF card(QPointF(m::kShadowPadding, m::kShadowPadding), layout.cardSize());
    const double radius = layout.cornerRadius();
    paintShadows(painter, card);

    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    // Cut to the card's device pixels, a soft edge would only darken them: the card fills them whole.
    painter.setRenderHint(QPainter::Antialiasing, !m_opaqueDesktop);
    painter.fillPath(shape, theme::resolve(m::kSurface));
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip is set in view coordinates, before the origin moves to the card's corner. From
    // there on the layout's card coordinates can be used as they are, and nothing is drawn outside
    // the rounded shape.
    painter.setClipPath(shape);
    painter.translate(card.topLeft());

    const QColor fg = theme::resolve(m::kForeground);
    if (layout.kind() == ToastLayoutKind::stacked) {
        status_symbol::paint(painter, layout.stackedIconBox(), layout.stackedSymbol(), fg);
    } else {
        // Saving and restoring keeps the pulse's opacity off the hairline and the text. The
        // stacked icon takes the other branch and does not pulse.
        painter.save();
        painter.setOpacity(markerOpacity());
        painter.setFont(ToastCardLayout::markerFont());
        painter.setPen(fg);
        painter.drawText(layout.markerBox(), Qt::AlignCenter | Qt::TextSingleLine, layout.marker());
        painter.restore();
    }
    if (layout.hasHairline()) {
        painter.fillRect(layout.hairline(), theme::withOpacity(fg, m::kHairlineOpacity));
    }
    for (const auto& block : layout.blocks()) {
        painter.setPen(theme::withOpacity(fg, block.opacity));
        block.text->draw(painter, block.topLeft);
    }
}

} // namespace quill
