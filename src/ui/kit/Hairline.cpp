#include "ui/kit/Hairline.h"

#include "ui/kit/SettingsMetrics.h"
#include "ui/kit/Theme.h"

#include <QPainter>
#include <algorithm>

namespace quill {

Hairline::Hairline(double inset, QWidget* parent)
    : QWidget(parent)
    , m_inset(inset) {
    // A widget is a whole pixel high; the line inside it is half of one.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF Hairline::lineRect(double width, double inset) {
    return {inset, 0.0, std::max(0.0, width - 2.0 * inset), settings_metrics::kHairlineHeight};
}

void Hairline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(lineRect(width(), m_inset), theme::resolve(settings_metrics::kHairlineColor));
}

} // namespace quill
