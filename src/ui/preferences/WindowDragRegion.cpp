/*
 * Hands a left press to the window system, which then carries out the move itself.
 */
#include "ui/preferences/WindowDragRegion.h"

#include <QMouseEvent>
#include <QWindow>

namespace quill {

WindowDragRegion::WindowDragRegion(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void WindowDragRegion::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The handle is null until the top-level window has a native window.
    if (QWindow* handle = window()->windowHandle()) {
        (void)handle->startSystemMove();
    }
    event->accept();
}

} // namespace quill
