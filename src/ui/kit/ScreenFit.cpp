/*
 * Arithmetic for sizing and placing a window within a screen's free area, and the lookup of that
 * area.
 */
#include "ui/kit/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quill::screen_fit {

QSize fittedSize(QSize wanted, const QRect& available) {
    return {std::min(wanted.width(), available.width()), std::min(wanted.height(), available.height())};
}

QRect centred(QSize size, const QRect& available) {
    // In an area 1000 wide, a width of 800 starts 100 in; 1200 would give -100, which is held at
    // 0.
    const int x = available.left() + std::max(0, (available.width() - size.width()) / 2);
    const int y = available.top() + std::max(0, (available.height() - size.height()) / 2);
    return {QPoint(x, y), size};
}

std::optional<QRect> availableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return std::nullopt;
    }
    return screen->availableGeometry();
}

} // namespace quill::screen_fit
