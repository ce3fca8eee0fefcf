#pragma once

#include <QAbstractButton>
#include <QKeyEvent>

namespace quill::key_activation {

/// Return and Enter click a focused button, as Space does: what users of this desktop's toolkits expect.
/// True when the key was taken.
[[nodiscard]] inline bool clickOnReturn(QAbstractButton& button, QKeyEvent& event) {
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) ||
        (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        return false;
    }
    event.accept();
    if (!event.isAutoRepeat() && button.isEnabled()) {
        button.click();
    }
    return true;
}

} // namespace quill::key_activation
