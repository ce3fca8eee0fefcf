/*
 * Draws the logo and its extras in a widget larger than the logo, so that the lift, shadow, dot,
 * badge and bubbles have room beyond the logo's edge. Each paint reads the current hover, bump,
 * wobble, cover, badge and bubble values from the CompactLogo it refers to, so the widget holds no
 * animation state itself. paintEvent() sets the frame inside the margins and hands its centre to
 * the helpers, which measure their offsets from it. Painting runs from back to front: logo, update
 * dot, bubbles, badge.
 */
#include "ui/dashboard/CompactLogoOverlay.h"

#include "ui/dashboard/CompactLogo.h"
#include "ui/dashboard/QuilloraneAssets.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SoftShadow.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace quill {

namespace {

constexpr double kCorner = CompactLogo::kCornerRadius;
const QColor kUpdateBlue = QColor::fromRgbF(0.3F, 0.4F, 0.9F);
const DynamicColor kSystemBlue{QColor(0, 122, 255), QColor(10, 132, 255)};
const DynamicColor kRestingBorder{QColor(0, 0, 0, 15), QColor(255, 255, 255, 20)};
const DynamicColor kBadgeFill{QColor::fromRgbF(0, 0, 0, 0.82F), QColor::fromRgbF(1, 1, 1, 0.15F)};
// The bubbles' frosted capsule, as the regular material reads over the dashboard.
const DynamicColor kBubbleFill{QColor(250, 250, 250, 214), QColor(72, 72, 74, 214)};
const QString kBadgeText = QStringLiteral("有新版本可用，点击更新");

// Finds the largest size that fits the box with the image's proportions kept, then centres it: a
// 200x100 image in a 34x34 box becomes 34x17, with 8.5 free above and below. An empty size has no
// proportions to keep, so the whole box comes back.
QRectF fitted(QSizeF image, const QRectF& box) {
    if (image.isEmpty()) {
        return box;
    }
    const QSizeF size = image.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
            size.height()};
}

QPainterPath roundedSquare(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

double mix(double from, double to, double progress) {
    return from + (to - from) * progress;
}

// The mark as a template: its alpha in white.
const QImage& whiteMark() {
    static const QImage mark = [] {
        const auto& source = QuilloraneAssets::diagnosticMark();
        if (!source) {
            return QImage();
        }
        QImage tinted = source->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&tinted);
        // SourceIn keeps the alpha already in the image and replaces its colour, so the white fill
        // colours only the mark's shape. The static initialiser runs once, and a missing mark is
        // likewise remembered as a null image, which paintLogo() checks for.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), Qt::white);
        return tinted;
    }();
    return mark;
}

} // namespace

CompactLogoOverlay::CompactLogoOverlay(const CompactLogo& logo, QWidget* host)
    : QWidget(host)
    , m_logo(logo) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void CompactLogoOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // The logo's top left lies at (48, 76) in the overlay's coordinates, so the overlay must sit
    // that far left of and above the logo for the two to coincide.
    const QRectF frame(kMargins.left(), kMargins.top(), m_logo.width(), m_logo.height());
    const QPointF centre = frame.center();
    if (QuilloraneAssets::logoImage()) {
        paintLogo(painter, frame);
        if (m_logo.updateAvailable()) {
            paintUpdateDot(painter, centre);
        }
    }
    paintBubbles(painter, centre);
    if (QuilloraneAssets::logoImage() && m_logo.badgeOpacity() > 0.0) {
        paintBadge(painter, centre);
    }
}

void CompactLogoOverlay::paintLogo(QPainter& painter, const QRectF& frame) const {
    const QPointF centre = frame.center();
    const double hover = m_logo.hoverProgress();
    const auto bump = m_logo.clickBump();
    painter.save();
    painter.translate(centre);
    painter.scale(bump.scale, bump.scale);
    painter.rotate(bump.rotation);
    const double lift = mix(1.0, 1.06, hover);
    painter.scale(lift, lift);
    // Moving to the centre and back makes the bump and lift work about the logo's middle rather
    // than the widget's corner. They hold until the last restore, so the border follows them too.
    painter.translate(-centre);

    const auto wobble = m_logo.wobble();
    const auto applyWobble = [&] {
        painter.translate(centre);
        painter.rotate(wobble.rotation);
        painter.scale(wobble.scale, wobble.scale);
        painter.translate(-centre);
    };

    const bool dark = theme::scheme() == ColorScheme::dark;
    const QColor shadowColour = dark ? QColor::fromRgbF(1, 1, 1, static_cast<float>(mix(0.02, 0.10, hover)))
                                     : QColor::fromRgbF(0, 0, 0, static_cast<float>(mix(0.05, 0.16, hover)));
    // Hover strengthens the shadow: at 0.5 in the light scheme these come to 5.5, a downward
    // offset of 2.5 and an alpha of 0.105.
    const SoftShadow shadow{mix(3, 8, hover), QPointF(0, mix(1, 4, hover)), shadowColour};
    // This inner save confines the wobble, clip and cover opacity to the shadow and image; the
    // border, drawn after its restore, does not wobble.
    painter.save();
    applyWobble();
    shadow.paint(painter, frame, kCorner);

    // The clip is set after the shadow, which spreads past the frame and would be cut away by it.
    painter.setClipPath(roundedSquare(frame, kCorner), Qt::IntersectClip);
    const QImage& image = *QuilloraneAssets::logoImage();
    painter.drawImage(fitted(image.size(), frame), image);
    if (const double cover = m_logo.coverOpacity(); cover > 0.0) {
        painter.setOpacity(cover);
        painter.fillPath(roundedSquare(frame, kCorner), theme::resolve(kSystemBlue));
        const QImage& mark = whiteMark();
        if (!mark.isNull()) {
            const QRectF box = frame.adjusted(6.5, 6.5, -6.5, -6.5);
            painter.drawImage(fitted(mark.size(), box), mark);
        }
    }
    painter.restore();

    const bool update = m_logo.updateAvailable();
    const double lineWidth = update ? 1.5 : 0.5;
    QPen pen(update ? theme::withOpacity(kUpdateBlue, 0.6) : theme::resolve(kRestingBorder), lineWidth,
             Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so moving the path in by half the line width keeps the line
    // within the frame: 1.5 wide gives an inset of 0.75. The radius shrinks by the same amount to
    // keep the corners concentric.
    const double inset = lineWidth / 2;
    painter.drawPath(roundedSquare(frame.adjusted(inset, inset, -inset, -inset), kCorner - inset));
    painter.restore();
}

void CompactLogoOverlay::paintUpdateDot(QPainter& painter, QPointF centre) const {
    const QRectF dot(centre.x() + 15 - 5, centre.y() - 15 - 5, 10, 10);
    SoftShadow{3, QPointF(0, 0), theme::withOpacity(kUpdateBlue, 0.5)}.paint(painter, dot, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kUpdateBlue);
    painter.drawEllipse(dot);
}

void CompactLogoOverlay::paintBadge(QPainter& painter, QPointF centre) const {
    const QFont font = fonts::system(11, QFont::Light);
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(kBadgeText) + 16, metrics.height() + 6);
    const QRectF box(centre.x() + 44 - size.width() / 2, centre.y() - 26 - size.height() / 2, size.width(),
                     size.height());
    painter.save();
    painter.setOpacity(m_logo.badgeOpacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::resolve(kBadgeFill));
    painter.drawRoundedRect(box, 6, 6);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, kBadgeText);
    painter.restore();
}

void CompactLogoOverlay::paintBubbles(QPainter& painter, QPointF centre) const {
    const QFont font = fonts::system(9, QFont::Light);
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    for (const auto& bubble : m_logo.bubbles()) {
        const QSizeF size(metrics.horizontalAdvance(bubble.text) + 12, metrics.height() + 4);
        const QRectF box(centre.x() + bubble.offsetX - size.width() / 2,
                         centre.y() + bubble.offsetY - size.height() / 2, size.width(), size.height());
        // setOpacity() replaces the earlier value instead of multiplying it, so the bubbles fade
        // independently of each other.
        painter.setOpacity(bubble.opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::resolve(kBubbleFill));
        painter.drawRoundedRect(box, size.height() / 2, size.height() / 2);
        painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
        painter.drawText(box, Qt::AlignCenter, bubble.text);
    }
    painter.restore();
}

} // namespace quill
