/*
 * Shows one line of text in one of two forms and fades between percentages. setText keeps the
 * outgoing text in m_previous and runs m_fade from 0 to 1, each frame asks for a repaint, and
 * paintEvent draws both texts with opposite opacities. A fade value of 1 is the resting state, in
 * which only the current text is drawn.
 */
#include "ui/dashboard/StatusCardMainText.h"

#include "ui/dashboard/DashboardMetrics.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quill {

namespace m = dashboard_metrics;

namespace {

constexpr int kLargeSize = 40;
constexpr int kNameSize = 24;
// The widget starts 4 points left of the card's content edge: the percentage sits there, so that its
// digits line up with the title; a model name starts at the content edge.
constexpr double kNameInset = 4.0;

QFont mainFont(double size) {
    // The size given to the brand font is only a start and is replaced by a whole pixel size; the
    // fraction is cut off, and Qt needs a value above zero. Measuring and painting both use this
    // function, so their widths agree.
    QFont font = fonts::brand(kLargeSize, QFont::Bold);
    font.setPixelSize(std::max(1, static_cast<int>(size)));
    return font;
}

} // namespace

StatusCardMainText::StatusCardMainText(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_fade(clock, 1.0) {
    setFixedHeight(m::kMainTextHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fade.setOnFrame([this](double) { update(); });
}

void StatusCardMainText::setText(const QString& text, bool large, bool animated) {
    // The card calls this on every refresh, often with nothing new; without this check an
    // unrelated change would cut a running fade short.
    if (text == m_text && large == m_large) {
        return;
    }
    m_previous = m_text;
    m_text = text;
    m_large = large;
    setAccessibleName(text);
    const bool reduce = MotionPreferences::shared().reduceMotion();
    // Names and reduced motion skip the fade and go straight to the resting state.
    if (animated && !reduce && large) {
        m_fade.jumpTo(0.0);
        m_fade.animateTo(1.0, motion::kStateChangeSeconds, motion::kStandardCurve);
    } else {
        m_fade.jumpTo(1.0);
    }
    update();
}

double StatusCardMainText::fittedSize(const QString& text, double size, double width) {
    // For size 24 and width 200, a text 300 wide gives 24 × 200 / 300 = 16. At 600 wide the result
    // would be 8, so the floor of 12 applies and paintText has to shorten the text. An empty text
    // measures 0 and returns early, which also avoids dividing by zero.
    const double natural = QFontMetricsF(mainFont(size)).horizontalAdvance(text);
    if (natural <= width || natural <= 0.0) {
        return size;
    }
    return std::max(size / 2.0, std::floor(size * width / natural));
}

// A width of 0 keeps a long model name from widening the card; the expanding policy supplies the
// actual width.
QSize StatusCardMainText::sizeHint() const {
    return {0, m::kMainTextHeight};
}

QSize StatusCardMainText::minimumSizeHint() const {
    return {0, m::kMainTextHeight};
}

void StatusCardMainText::paintText(QPainter& painter, const QString& text, double opacity) const {
    if (text.isEmpty() || opacity <= 0.0) {
        return;
    }
    const double inset = m_large ? 0.0 : kNameInset;
    const double width = this->width() - inset;
    const double size = m_large ? kLargeSize : fittedSize(text, kNameSize, width);
    const QFont font = mainFont(size);
    const QFontMetricsF metrics(font);
    // Comes after the fitting, so a name is cut only when half size is still too wide. A
    // percentage is never shrunk.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    painter.setOpacity(opacity);
    painter.setFont(font);
    painter.setPen(theme::resolve(system_colors::kPrimaryLabel));
    const QRectF box(inset, 0.0, width, height());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void StatusCardMainText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double progress = m_fade.value();
    // At a progress of 0.25 the old text is drawn at 0.75 and the new one at 0.25.
    if (progress < 1.0) {
        paintText(painter, m_previous, 1.0 - progress);
    }
    paintText(painter, m_text, progress);
}

} // namespace quill
