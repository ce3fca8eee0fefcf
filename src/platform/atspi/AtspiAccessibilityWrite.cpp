/*
 * Tells whether an element's attribute can be written, and writes it. The application element is
 * served by the accessibility status, object elements by calls over the session, and other kinds
 * are turned down. Each public method first makes one deadline of its timeout, and all its later
 * calls share it, so a slow step leaves less time for the rest. Writing a selection is the longest
 * path: find the object holding the text, read its start, convert the offsets, then choose the
 * call.
 */
#include "platform/AXAttribute.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiAccessibilityShared.h"
#include "platform/atspi/AtspiAttribute.h"
#include "platform/atspi/AtspiElementNode.h"
#include "platform/atspi/AtspiRoles.h"
#include "platform/atspi/TextOffsets.h"

#include <QDBusPendingCall>

// Writing attributes: whether one is settable, the value and the selection.
namespace quill::atspi {

using namespace accessibility;

Accessibility::Read<bool> AtspiAccessibility::isAttributeSettable(const AccessibilityElement& element,
                                                                  const QString& attribute,
                                                                  Nanoseconds timeout) {
    const auto deadline = deadlineFor(timeout);
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (node == nullptr) {
        return {AXError::illegalArgument, std::nullopt};
    }
    const auto kind = attributeForName(attribute);
    // Answered without a session, so it works while the bus is unreachable. The flag counts as
    // settable when the status gives a value for it, be that on or off.
    if (node->kind() == AtspiElementNode::Kind::application) {
        if (kind == AtspiAttribute::screenReader) {
            return {AXError::success, m_status.screenReaderEnabled().has_value()};
        }
        return {AXError::success, false};
    }
    // An unknown name gives an empty optional, which differs from both attributes and so ends here
    // too: not settable is a successful answer, not an error.
    if (node->kind() != AtspiElementNode::Kind::object ||
        (kind != AtspiAttribute::value && kind != AtspiAttribute::selectedTextRange)) {
        return {AXError::success, false};
    }
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(deadline, unavailable);
    if (!current) {
        return {unavailable, std::nullopt};
    }
    const auto& ref = node->ref();
    // Both calls go out before either is waited for, so their round trips overlap: two answers of
    // 20 ms each take about 20 ms, not 40.
    auto interfacesPending =
        current->send(AtspiConnection::method(ref, kAccessible, QStringLiteral("GetInterfaces")), deadline);
    auto statePending = current->send(getState(ref), deadline);
    const auto interfaces = AtspiConnection::wait(interfacesPending);
    const auto states = AtspiConnection::wait(statePending);
    if (!interfaces.ok()) {
        return {interfaces.error, std::nullopt};
    }
    const auto names = interfaces.argument(0).toStringList();
    // Text that cannot be edited can still have a caret and a selection, so the states are not
    // consulted and their failure does not matter here.
    if (kind == AtspiAttribute::selectedTextRange) {
        return {AXError::success, names.contains(kText)};
    }
    if (!states.ok()) {
        return {states.error, std::nullopt};
    }
    // The interface alone is not enough: an object may offer EditableText while its field is
    // read-only.
    return {AXError::success,
            names.contains(kEditableText) && AtspiRoles::has(statesOf(states), AtspiRoles::editable)};
}

// The order of the tests settles which error wins. For an object the session comes before the
// attribute and the value's type, so without a session even an unsupported name gets the session's
// error.
AXError AtspiAccessibility::setAttribute(const AccessibilityElement& element, const QString& attribute,
                                         const AccessibilityValue& value, Nanoseconds timeout) {
    const auto deadline = deadlineFor(timeout);
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (node == nullptr) {
        return AXError::illegalArgument;
    }
    const auto kind = attributeForName(attribute);
    if (node->kind() == AtspiElementNode::Kind::application) {
        if (kind != AtspiAttribute::screenReader) {
            return AXError::attributeUnsupported;
        }
        const auto on = value.boolean();
        if (!on) {
            return AXError::illegalArgument;
        }
        if (!*on) {
            m_status.releaseScreenReader();
            return AXError::success;
        }
        return m_status.holdScreenReader() ? AXError::success : AXError::failure;
    }
    if (node->kind() != AtspiElementNode::Kind::object) {
        return AXError::attributeUnsupported;
    }
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(deadline, unavailable);
    if (!current) {
        return unavailable;
    }
    // A value of the wrong type passes both branches and reaches the last return: a range given
    // for the value is `illegalArgument`, while a write of the title is `attributeUnsupported`.
    if (kind == AtspiAttribute::value && value.string()) {
        const auto reply =
            current->call(AtspiConnection::method(node->ref(), kEditableText,
                                                  QStringLiteral("SetTextContents"), {*value.string()}),
                          deadline);
        if (!reply.ok()) {
            return reply.error;
        }
        return reply.argument(0).toBool() ? AXError::success : AXError::failure;
    }
    if (kind == AtspiAttribute::selectedTextRange && value.range()) {
        return writeSelection(*current, node->ref(), *value.range(), deadline);
    }
    return kind == AtspiAttribute::value || kind == AtspiAttribute::selectedTextRange
               ? AXError::illegalArgument
               : AXError::attributeUnsupported;
}

// Converts a UTF-16 range to the units the toolkit counts in. Take "a", an emoji of two UTF-16
// units and "b", with location 3 and length 1: the text read has 4 UTF-16 units but 3 code points.
// If the toolkit gives its length as 3 it counts code points, and 3 to 4 is sent as 2 to 3.
AXError AtspiAccessibility::writeSelection(Session& session, const AtspiObjectRef& ref, AXRange range,
                                           Deadline deadline) {
    if (range.location < 0 || range.length < 0) {
        return AXError::illegalArgument;
    }
    // The offsets count within the holder's text, which in a rich editor is a single block, so the
    // calls below go to the holder and not to `ref`.
    const auto found = textHolderOf(session, ref, deadline);
    if (!found.succeeded()) {
        return found.error;
    }
    const AtspiObjectRef& holder = *found.value;
    // The text up to the range's end is all the conversion needs: as many of the toolkit's units hold at
    // least as many UTF-16 units.
    const qint64 endUTF16 = range.location + range.length;
    QString prefix;
    if (endUTF16 > 0) {
        const auto text = session.call(AtspiConnection::method(holder, kText, QStringLiteral("GetText"),
                                                               {0, static_cast<int>(endUTF16)}),
                                       deadline);
        if (!text.ok()) {
            return text.error;
        }
        prefix = text.argument(0).toString();
    }
    // More UTF-16 units than asked for come only from a toolkit counting code points; a text without pairs
    // counts alike either way. A text with pairs no longer than asked may be the whole text cut short by its
    // end in either count: only there its length is asked, to tell the units.
    auto units = prefix.size() > endUTF16 ? TextOffsets::Units::codePoints : TextOffsets::Units::utf16;
    // With two such emoji and an end of 2, a toolkit counting code points returns both, 4 units,
    // and is recognised at once. One counting UTF-16 returns the first, 2 units in 1 code point,
    // and its length has to be asked.
    if (prefix.size() <= endUTF16 && TextOffsets::codePointCount(prefix) != prefix.size()) {
        const auto count = session.call(
            AtspiConnection::property(holder, kText, QStringLiteral("CharacterCount")), deadline);
        if (!count.ok()) {
            return count.error;
        }
        units = TextOffsets::unitsOf(prefix, count.argument(0).toLongLong());
    }
    const qint64 start = TextOffsets::fromUTF16(prefix, range.location, units);
    const qint64 end = TextOffsets::fromUTF16(prefix, endUTF16, units);
    QDBusMessage message;
    // A range of length 0 is a caret position, and so is one that shrinks to nothing in the
    // conversion.
    if (end <= start) {
        message = AtspiConnection::method(holder, kText, QStringLiteral("SetCaretOffset"),
                                          {static_cast<int>(start)});
    } else {
        // Whether a selection exists decides between replacing it and adding one: asked only here.
        const auto selections =
            session.call(AtspiConnection::method(holder, kText, QStringLiteral("GetNSelections")), deadline);
        // A time-out ends the write, since guessing wrong could add a second selection beside the
        // first. Other errors are taken as no selection, and one is added.
        if (selections.error == AXError::cannotComplete) {
            return selections.error;
        }
        message = selections.ok() && selections.argument(0).toInt() > 0
                      ? AtspiConnection::method(holder, kText, QStringLiteral("SetSelection"),
                                                {0, static_cast<int>(start), static_cast<int>(end)})
                      : AtspiConnection::method(holder, kText, QStringLiteral("AddSelection"),
                                                {static_cast<int>(start), static_cast<int>(end)});
    }
    const auto reply = session.call(message, deadline);
    if (!reply.ok()) {
        return reply.error;
    }
    return reply.argument(0).toBool() ? AXError::success : AXError::failure;
}

} // namespace quill::atspi
