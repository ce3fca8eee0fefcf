#include "ui/kit/ScrollReveal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace quill::scroll_reveal {

void revealIn(QScrollArea& area, const QWidget& widget, int margin) {
    if (area.widget() == nullptr || !area.widget()->isAncestorOf(&widget)) {
        return;
    }
    // Up or down only: a line as wide as its page must not move the page sideways.
    const int top = widget.mapTo(area.widget(), QPoint(0, 0)).y() - margin;
    const int bottom = top + widget.height() + 2 * margin;
    QScrollBar& bar = *area.verticalScrollBar();
    const int shownTop = bar.value();
    const int shownBottom = shownTop + area.viewport()->height();
    if (bottom - top > shownBottom - shownTop || top < shownTop) {
        bar.setValue(top);
    } else if (bottom > shownBottom) {
        bar.setValue(bottom - area.viewport()->height());
    }
}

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
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            revealIn(*area, widget, margin);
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
