/*
 * Fixes the surface to the window size and fills one antialiased rounded rectangle at each paint,
 * resolving the background colour afresh; the corners outside the path stay unpainted, so the
 * transparent window shows through there.
 */
#include "ui/preferences/PreferencesRootView.h"

#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferencesMetrics.h"

#include <QPainter>
#include <QPainterPath>

namespace quill {

namespace m = preferences_metrics;

PreferencesRootView::PreferencesRootView(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(m::kWindowWidth, m::kWindowHeight);
}

void PreferencesRootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath surface;
    surface.addRoundedRect(QRectF(rect()), m::kWindowCornerRadius, m::kWindowCornerRadius);
    painter.fillPath(surface, theme::resolve(system_colors::kWindowBackground));
}

} // namespace quill
