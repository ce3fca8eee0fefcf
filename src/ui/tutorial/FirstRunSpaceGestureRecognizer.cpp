/*
 * Decides for each space press whether it is typed, swallowed or fires, from the field's text and
 * the time of the last counted press.
 */
#include "ui/tutorial/FirstRunSpaceGestureRecognizer.h"

namespace quill {

FirstRunSpaceGestureRecognizer::Decision
FirstRunSpaceGestureRecognizer::handleSpace(const Press& press, const QString& sourceText) {
    if (isLocked) {
        return {.consume = true};
    }
    if (!press.caretAtEnd || press.isAutoRepeat) {
        disarm();
        return {.consume = true};
    }
    if (press.currentText == sourceText) {
        armedAt = press.now;
        return {.consume = false, .spacePress = true};
    }
    if (press.currentText == sourceText + QLatin1Char(' ')) {
        // The 1e-9 absorbs rounding at the limit. Presses at 10.0 and 10.3 fire; at 10.0 and 10.4
        // the second only re-arms, so a third at 10.6 fires.
        if (armedAt && *armedAt <= press.now && press.now - *armedAt <= kMaximumInterval + 1e-9) {
            armedAt.reset();
            isLocked = true;
            return {.consume = true, .spacePress = true, .fire = true};
        }
        armedAt = press.now;
        return {.consume = true, .spacePress = true};
    }
    disarm();
    return {.consume = true};
}

} // namespace quill
