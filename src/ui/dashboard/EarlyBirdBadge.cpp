/*
 * Paints a capsule sized from its own text and runs two clock animations, one for the entrance and
 * one for the hover note. The entrance animation only counts elapsed seconds; entrance() turns
 * them into spring progress, which paintEvent() uses for scale and opacity. Hovering creates the
 * note on the host widget, places it and fades it in, and leaving fades it out and deletes it. The
 * QPointer to the note turns null on deletion, which is how the next hover knows to build a new
 * one.
 */
#include "ui/dashboard/EarlyBirdBadge.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/SoftShadow.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace quill {

namespace {

constexpr double kTracking = 0.8;
constexpr int kHorizontalPadding = 10;
constexpr int kVerticalPadding = 4;
constexpr double kNoteShift = 84.0;
constexpr double kSpringResponse = 0.45;
constexpr double kSpringDamping = 0.65;
// By 1.2 s the spring is within 0.00003 of 1, so ending the animation there makes no visible jump.
constexpr double kEntranceSeconds = 1.2;
constexpr double kNoteFadeSeconds = 0.2;
constexpr CubicBezier kLinear{0.0, 0.0, 1.0, 1.0};
constexpr CubicBezier kEaseOut{0.0, 0.0, 0.58, 1.0};
const QColor kGold = QColor::fromRgbF(1.0F, 0.88F, 0.30F);

QFont badgeFont() {
    QFont font = fonts::brand(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

// The hover note: a small rounded panel with one line, its shadow inside its own bounds.
class BadgeNote final : public QWidget {
public:
    static constexpr int kShadowRoom = 10;
    static constexpr double kCornerRadius = 8.0;

    explicit BadgeNote(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        const QFontMetricsF metrics(fonts::brand(11));
        const QSizeF panel(std::ceil(metrics.horizontalAdvance(EarlyBirdBadge::kNote)) + 20,
                           std::ceil(metrics.height()) + 12);
        // The widget is larger than its panel by the shadow room on every side; paintEvent() takes
        // the same amount off again, and placeNote() allows for it when it lines up the panel.
        resize(static_cast<int>(panel.width()) + 2 * kShadowRoom,
               static_cast<int>(panel.height()) + 2 * kShadowRoom);
    }

    void setOpacity(double opacity) {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_opacity);
        const QRectF panel = QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
        SoftShadow{6.0, QPointF(0.0, 2.0), QColor(0, 0, 0, 20)}.paint(painter, panel, kCornerRadius);
        // The toolkit's regular material: the window surface, nearly opaque.
        QColor material = theme::resolve(system_colors::kWindowBackground);
        material.setAlphaF(0.94F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(material);
        painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);
        painter.setFont(fonts::brand(11));
        painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
        painter.drawText(panel, Qt::AlignCenter, EarlyBirdBadge::kNote);
    }

private:
    double m_opacity = 0.0;
};

} // namespace

EarlyBirdBadge::EarlyBirdBadge(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_entrance(clock, 0.0)
    , m_noteOpacity(clock, 0.0) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(kText);
    // The note shows only under the pointer; screen readers read it with the badge.
    setAccessibleDescription(kNote);
    // The frame value is ignored because paintEvent() reads the animation's value itself.
    m_entrance.setOnFrame([this](double) { update(); });
    m_noteOpacity.setOnFrame([this](double opacity) {
        // setHovering() stores nothing but a BadgeNote in m_note, which makes the static cast
        // valid.
        if (auto* note = static_cast<BadgeNote*>(m_note.data())) {
            note->setOpacity(opacity);
        }
    });
}

EarlyBirdBadge::~EarlyBirdBadge() {
    // The note may be a child of the host rather than of the badge, so it would not go with the
    // badge on its own. If the host was destroyed first the pointer is already null, and deleting
    // null does nothing.
    delete m_note.data();
}

void EarlyBirdBadge::setNoteHost(QWidget* host) {
    m_noteHost = host;
}

QSize EarlyBirdBadge::sizeHint() const {
    const QFontMetricsF metrics(badgeFont());
    // Tracking also follows the last letter, as the toolkit lays tracked text out.
    const double width = metrics.horizontalAdvance(kText) + 2 * kHorizontalPadding;
    return {static_cast<int>(std::ceil(width)),
            static_cast<int>(std::ceil(metrics.height())) + 2 * kVerticalPadding};
}

// Step response of an underdamped spring, starting at 0 with no speed. With these constants it
// peaks at about 1.068 after 0.30 s and then settles on 1; the square root needs a damping below
// 1.
double EarlyBirdBadge::entrance(double seconds) {
    if (seconds <= 0.0) {
        return 0.0;
    }
    const double omega = 2.0 * std::numbers::pi / kSpringResponse;
    const double decay = kSpringDamping * omega;
    const double omegaD = omega * std::sqrt(1.0 - kSpringDamping * kSpringDamping);
    return 1.0 - std::exp(-decay * seconds) *
                     (std::cos(omegaD * seconds) + decay / omegaD * std::sin(omegaD * seconds));
}

void EarlyBirdBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and do not replay the entrance.
    if (event->spontaneous()) {
        return;
    }
    m_hasAppeared = true;
    m_entrance.jumpTo(0.0);
    // Going linearly from 0 to 1.2 in 1.2 s makes the animation's value equal to the seconds
    // elapsed.
    m_entrance.animateTo(kEntranceSeconds, kEntranceSeconds, kLinear);
}

void EarlyBirdBadge::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void EarlyBirdBadge::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void EarlyBirdBadge::setHovering(bool hovering) {
    if (hovering == m_isHovering) {
        return;
    }
    m_isHovering = hovering;
    if (hovering) {
        // A note that is still fading out is reused. The host is read only on creation, so a
        // changed host takes effect with the next note.
        if (!m_note) {
            m_note = new BadgeNote(m_noteHost ? m_noteHost.data() : this);
        }
        placeNote();
        m_note->show();
        m_note->raise();
        m_noteOpacity.animateTo(1.0, kNoteFadeSeconds, kEaseOut);
    } else {
        m_noteOpacity.animateTo(0.0, kNoteFadeSeconds, kEaseOut, [this] { delete m_note.data(); });
    }
}

void EarlyBirdBadge::placeNote() {
    QWidget* host = m_note->parentWidget();
    // mapTo() needs the host to be an ancestor of the badge.
    const QPoint leading = host == this ? QPoint(0, 0) : mapTo(host, QPoint(0, 0));
    const double centreY = leading.y() + height() / 2.0;
    int x = leading.x() + static_cast<int>(kNoteShift) - BadgeNote::kShadowRoom;
    // Wide glyphs can make the note longer than the room beside the badge: keep it inside the host.
    if (host != this) {
        // With a host 400 wide and a note 260 wide, x is at most 150, which puts the panel's right
        // edge at 400 and leaves only shadow room beyond it. The outer max wins when the note is
        // too wide to fit, so its start stays visible.
        x = std::max(0, std::min(x, host->width() - m_note->width() + BadgeNote::kShadowRoom));
    }
    m_note->move(x, static_cast<int>(std::lround(centreY - m_note->height() / 2.0)));
}

void EarlyBirdBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double progress = m_hasAppeared ? entrance(m_entrance.value()) : 0.0;
    const double scale = 0.7 + 0.3 * progress;
    // Progress passes 1 during the overshoot. Opacity is clamped, while the scale follows it to
    // about 1.02, which gives the bounce.
    painter.setOpacity(std::clamp(progress, 0.0, 1.0));
    const QRectF bounds(rect());
    painter.translate(bounds.center());
    painter.scale(scale, scale);
    painter.translate(-bounds.center());

    const bool dark = theme::scheme() == ColorScheme::dark;
    const double radius = bounds.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor::fromRgbF(1.0F, 1.0F, 1.0F, 0.15F)
                          : QColor::fromRgbF(0.0F, 0.0F, 0.0F, 0.85F));
    painter.drawRoundedRect(bounds, radius, radius);
    QColor outline = kGold;
    outline.setAlphaF(0.35F);
    // Half of the 0.5 pen width, so the outline stays inside the capsule.
    const QRectF stroke = bounds.adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(stroke, stroke.height() / 2.0, stroke.height() / 2.0);

    painter.setFont(badgeFont());
    painter.setPen(kGold);
    painter.drawText(bounds.adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0), Qt::AlignCenter, kText);
}

} // namespace quill
