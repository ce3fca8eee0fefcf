/*
 * Fails a test when a label or button shown in a window is cut off, measuring each against the
 * size it asks for and against the window's rectangle.
 */
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace quill::test {

/// Every text label and button shown in `window` has the room its text asks for, inside the window.
inline void expectTextsFit(const QWidget& window) {
    const QRect area = window.rect();
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if the window did, so the window itself
        // need not be on screen.
        if (!label->isVisibleTo(&window) || label->text().isEmpty()) {
            continue;
        }
        const QString name = label->text();
        // The height a wrapping label needs depends on the width it was given, which sizeHint does
        // not take into account.
        const int needed =
            label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << name.toStdString();
        if (!label->wordWrap()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << name.toStdString();
        }
        EXPECT_TRUE(area.contains(QRect(label->mapTo(&window, QPoint(0, 0)), label->size())))
            << name.toStdString();
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window)) {
            continue;
        }
        // A button with only an icon has no text, so its accessible name identifies it in a
        // failure.
        const std::string name =
            (button->text().isEmpty() ? button->accessibleName() : button->text()).toStdString();
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
        EXPECT_GE(button->height(), button->sizeHint().height()) << name;
        EXPECT_TRUE(area.contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size()))) << name;
    }
}

} // namespace quill::test
