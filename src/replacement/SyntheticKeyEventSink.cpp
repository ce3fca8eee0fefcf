/*
 * Binds each function of the sink to one `KeyPoster`: the two posting lambdas build an event and
 * return the poster's answer, the others pass their question or notice straight on.
 */
#include "replacement/SyntheticKeyEventSink.h"

#include "platform/KeyPoster.h"
#include "platform/OwnEventTag.h"

namespace quill {

SyntheticKeyEventSink SyntheticKeyEventSink::posting(KeyPoster& poster) {
    SyntheticKeyEventSink sink;
    // The lambdas hold the poster by reference, so it must outlive this sink and its copies.
    sink.postKeyCode = [&poster](keys::KeyCode keyCode, bool keyDown) {
        KeyPoster::KeyEvent event;
        event.keyCode = keyCode;
        event.flags = kNonCoalescedFlag;
        event.keyDown = keyDown;
        event.userData = kOwnEventTag;
        return poster.post(event);
    };
    sink.postUnicode = [&poster](const QString& text, bool keyDown) {
        KeyPoster::KeyEvent event;
        // The key code is the same 0 for whatever text is posted; what is to be typed travels in
        // `unicodeText`, and on the key-down alone.
        event.keyCode = 0;
        event.flags = kNonCoalescedFlag;
        event.keyDown = keyDown;
        if (keyDown) {
            event.unicodeText = text;
        }
        event.userData = kOwnEventTag;
        return poster.post(event);
    };
    sink.expectText = [&poster](const QString& text) { poster.expectText(text); };
    sink.lastPress = [&poster] { return poster.lastPress(); };
    sink.lastPressHandled = [&poster] { return poster.lastPressHandled(); };
    sink.confirmTaken = [&poster] { poster.confirmTaken(); };
    sink.lastPressTaken = [&poster] { return poster.lastPressTaken(); };
    sink.firstWithheldPressAfter = [&poster](std::uint64_t press) {
        return poster.firstWithheldPressAfter(press);
    };
    return sink;
}

} // namespace quill
