/*
 * Measures, paints and hit-tests one preset's capsule button. The name and the two flags are set
 * at construction and have no setters, so a changed state calls for a new pill. sizeHint() and
 * paintEvent() walk the same run of padding, check mark, name and pencil, and have to be changed
 * together. Hover, focus and editing meet in updatePencil(), which drives a clock animation whose
 * frames repaint the widget.
 */
#include "ui/apieditor/CustomAPIConfigurationPill.h"

#include "ui/apieditor/CustomAPIEditorMetrics.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/LineSymbol.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace quill {

namespace m = custom_api_metrics;

namespace {

constexpr int kCheckSize = 12;

} // namespace

// The pencil's value starts where it belongs, 1.0 for an edited preset and 0.0 for others, so a
// newly built pill does not play the animation for a state it already has.
CustomAPIConfigurationPill::CustomAPIConfigurationPill(QString name, bool active, bool editing, Clock& clock,
                                                       QWidget* parent)
    : QAbstractButton(parent)
    , m_name(std::move(name))
    , m_active(active)
    , m_editing(editing)
    , m_feedback(new PressFeedback(*this, PressStyle::refined, clock))
    , m_pencil(clock, editing ? 1.0 : 0.0) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName((editing ? QStringLiteral("正在编辑") : QStringLiteral("编辑")) + m_name);
    setToolTip(editing ? QStringLiteral("正在编辑") : QStringLiteral("编辑配置"));
    // paintEvent() reads the value back as the pencil's opacity, so a frame needs nothing more
    // than a repaint.
    m_pencil.setOnFrame([this](double) { update(); });
    connect(m_feedback, &PressFeedback::hoveringChanged, this, [this](bool) { updatePencil(); });
}

QFont CustomAPIConfigurationPill::labelFont() const {
    return fonts::brand(m::kPillFontSize);
}

// The pencil's width is counted even while it is hidden, so showing it never moves the
// neighbouring pills. A name 40 wide gives 12 + 40 + 3 + 24 + 5 = 84, and an active pill adds 12 +
// 5 for the check mark, 101 in all. Text 15 high gives max(28, 15 + 16) = 31.
QSize CustomAPIConfigurationPill::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    int width = m::kPillLeadingPadding + metrics.horizontalAdvance(m_name);
    if (m_active) {
        width += kCheckSize + m::kPillInnerSpacing;
    }
    width += m::kPillOuterSpacing + m::kPencilWidth + m::kPillTrailingPadding;
    const int height = std::max(m::kPencilHeight, metrics.height() + 2 * m::kPillVerticalPadding);
    return {width, height};
}

// Leaves the corners outside the round ends unclickable. In a pill 30 high the radius is 15, and
// the point (1, 1) lies about 19.8 from the end's centre at (15, 15), so it misses.
bool CustomAPIConfigurationPill::hitButton(const QPoint& pos) const {
    QPainterPath capsule;
    const double radius = height() / 2.0;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    return capsule.contains(pos);
}

void CustomAPIConfigurationPill::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    updatePencil();
}

void CustomAPIConfigurationPill::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    updatePencil();
}

// Works the state out from all three reasons instead of from the event that came in: a pill that
// loses the pointer but still has the focus keeps its pencil. With reduced motion the duration is
// 0.
void CustomAPIConfigurationPill::updatePencil() {
    const bool shown = m_editing || m_feedback->isHovering() || hasFocus();
    const bool reduce = MotionPreferences::shared().reduceMotion();
    m_pencil.animateTo(shown ? 1.0 : 0.0, reduce ? 0.0 : motion::kHoverSeconds, motion::kEaseInOut);
}

void CustomAPIConfigurationPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_feedback->applyTo(painter);

    const QColor primary = theme::resolve(system_colors::kPrimaryLabel);
    const QRectF bounds(rect());
    const double radius = bounds.height() / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    // Editing wins over active when both hold: the fill is then 0.09, not 0.07.
    const double fill = m_editing ? m::kPillFillEditing : (m_active ? m::kPillFillActive : m::kPillFillPlain);
    painter.fillPath(capsule, m_feedback->adjust(theme::withOpacity(primary, fill)));
    if (m_editing) {
        QPainterPath inner;
        // The pen is 1 wide and centred on the path, so half a point of inset keeps the whole
        // stroke inside the widget.
        inner.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.setPen(QPen(theme::withOpacity(primary, m::kPillBorderEditing), 1.0));
        painter.drawPath(inner);
    }

    const QColor foreground =
        m_editing || m_active ? primary : theme::resolve(system_colors::kSecondaryLabel);
    double x = m::kPillLeadingPadding;
    const double midY = bounds.center().y();
    if (m_active) {
        line_symbol::paint(painter, QRectF(x, midY - kCheckSize / 2.0, kCheckSize, kCheckSize),
                           QStringLiteral("checkmark.circle.fill"), foreground);
        x += kCheckSize + m::kPillInnerSpacing;
    }
    painter.setFont(labelFont());
    painter.setPen(foreground);
    const QFontMetrics metrics(labelFont());
    const double textWidth = metrics.horizontalAdvance(m_name);
    // One point more than the measured advance keeps rounding from clipping the last character.
    painter.drawText(QRectF(x, 0, textWidth + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, m_name);
    x += textWidth + m::kPillOuterSpacing;

    const double pencil = m_pencil.value();
    if (pencil > 0.0) {
        const QRectF box(x, midY - m::kPencilHeight / 2.0, m::kPencilWidth, m::kPencilHeight);
        const QRectF glyph(box.center().x() - m::kPencilSymbol / 2.0,
                           box.center().y() - m::kPencilSymbol / 2.0, m::kPencilSymbol, m::kPencilSymbol);
        line_symbol::paint(painter, glyph, QStringLiteral("pencil"), theme::withOpacity(foreground, pencil));
    }
    focus_ring::paint(painter, *this, focus_ring::roundedRect(bounds, radius));
}

} // namespace quill
