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
    if (node->kind() == AtspiElementNode::Kind::application) {
        if (kind == AtspiAttribute::screenReader) {
            return {AXError::success, m_status.screenReaderEnabled().has_value()};
        }
        return {AXError::success, false};
    }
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
    auto interfacesPending =
        current->send(AtspiConnection::method(ref, kAccessible, QStringLiteral("GetInterfaces")), deadline);
    auto statePending = current->send(getState(ref), deadline);
    const auto interfaces = AtspiConnection::wait(interfacesPending);
    const auto states = AtspiConnection::wait(statePending);
    if (!interfaces.ok()) {
        return {interfaces.error, std::nullopt};
    }
    const auto names = interfaces.argument(0).toStringList();
    if (kind == AtspiAttribute::selectedTextRange) {
        return {AXError::success, names.contains(kText)};
    }
    if (!states.ok()) {
        return {states.error, std::nullopt};
    }
    return {AXError::success,
            names.contains(kEditableText) && AtspiRoles::has(statesOf(states), AtspiRoles::editable)};
}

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

AXError AtspiAccessibility::writeSelection(Session& session, const AtspiObjectRef& ref, AXRange range,
                                           Deadline deadline) {
    if (range.location < 0 || range.length < 0) {
        return AXError::illegalArgument;
    }
    const auto text = readText(session, ref, true, deadline);
    if (!text.succeeded()) {
        return text.error;
    }
    const auto& state = *text.value;
    const AtspiObjectRef& holder = state.holder;
    const qint64 start = TextOffsets::fromUTF16(state.text, range.location, state.units);
    const qint64 end = TextOffsets::fromUTF16(state.text, range.location + range.length, state.units);
    QDBusMessage message;
    if (end <= start) {
        message = AtspiConnection::method(holder, kText, QStringLiteral("SetCaretOffset"),
                                          {static_cast<int>(start)});
    } else if (state.selectionCount > 0) {
        message = AtspiConnection::method(holder, kText, QStringLiteral("SetSelection"),
                                          {0, static_cast<int>(start), static_cast<int>(end)});
    } else {
        message = AtspiConnection::method(holder, kText, QStringLiteral("AddSelection"),
                                          {static_cast<int>(start), static_cast<int>(end)});
    }
    const auto reply = session.call(message, deadline);
    if (!reply.ok()) {
        return reply.error;
    }
    return reply.argument(0).toBool() ? AXError::success : AXError::failure;
}

} // namespace quill::atspi
