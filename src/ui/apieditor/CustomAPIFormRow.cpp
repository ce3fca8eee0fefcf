/*
 * Lays out a fixed-width title beside a content layout that the owner fills through content(), and
 * paints a tint behind both. setFocused() moves an animated value between 0 and 1, its frames ask
 * for a repaint, and paintEvent() turns the value into opacity.
 */
#include "ui/apieditor/CustomAPIFormRow.h"

#include "ui/apieditor/CustomAPIEditorMetrics.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace quill {

namespace m = custom_api_metrics;

CustomAPIFormRow::CustomAPIFormRow(const QString& title, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_content(new QHBoxLayout)
    , m_tint(clock, 0.0) {
    setMinimumHeight(fonts::scaled(m::kRowMinimumHeight));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(m::kRowHorizontalPadding, 0, m::kRowHorizontalPadding, 0);
    row->setSpacing(m::kRowSpacing);
    const QFont titleFont = fonts::brand(m::kRowTitleFontSize);
    auto* label = new ThemedLabel(title, titleFont, system_colors::kSecondaryLabel);
    // The column grows with the desktop's font, as the titles in it do: the rows stay aligned, and a
    // title wider than the column still shows whole.
    label->setFixedWidth(
        std::max(fonts::scaled(m::kRowTitleWidth), QFontMetrics(titleFont).horizontalAdvance(title) + 1));
    row->addWidget(label, 0, Qt::AlignVCenter);
    m_content->setSpacing(m::kRowContentSpacing);
    m_content->setContentsMargins(0, 0, 0, 0);
    // Hands the content layout to the row, which owns it from here on; the stretch of 1 gives it
    // all the width the title leaves.
    row->addLayout(m_content, 1);
    m_tint.setOnFrame([this](double) { update(); });
}

void CustomAPIFormRow::setFocused(bool focused) {
    // The page sets this on each form refresh, so an unchanged value returns before it can start
    // the animation again.
    if (m_focused == focused) {
        return;
    }
    m_focused = focused;
    const bool reduce = MotionPreferences::shared().reduceMotion();
    m_tint.animateTo(focused ? 1.0 : 0.0, reduce ? 0.0 : m::kPageAnimationSeconds, motion::kEaseInOut);
}

void CustomAPIFormRow::paintEvent(QPaintEvent*) {
    const double tint = m_tint.value();
    // An unfocused row paints nothing, so whatever lies behind it shows through.
    if (tint <= 0.0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m::kRowCornerRadius, m::kRowCornerRadius);
    // Progress scales the opacity: 0.5 gives 0.025 * 0.5 = 0.0125.
    painter.fillPath(
        shape, theme::withOpacity(theme::resolve(system_colors::kPrimaryLabel), m::kRowFocusOpacity * tint));
}

} // namespace quill
