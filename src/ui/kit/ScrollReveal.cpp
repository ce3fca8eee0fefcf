#include "ui/kit/ScrollReveal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace quill::scroll_reveal {

void reveal(QWidget& widget, int margin) {
    // A line that has just appeared takes its room only when the pending layouts have run; the pages'
    // heights follow them.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    if (!widget.isVisibleTo(widget.window())) {
        return;
    }
    // Inner areas first: the outer one then scrolls to where the inner one put the line.
    for (QWidget* ancestor = widget.parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(ancestor);
        if (area != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(&widget)) {
            area->ensureWidgetVisible(&widget, 0, margin);
        }
    }
}

void revealSoon(QWidget& widget, int margin) {
    QTimer::singleShot(0, &widget, [target = QPointer<QWidget>(&widget), margin] {
        if (target) {
            reveal(*target, margin);
        }
    });
}

} // namespace quill::scroll_reveal
