#include "input/SystemAXTargetResolverBackend.h"

#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"

namespace quill {

SystemAXTargetResolverBackend::SystemAXTargetResolverBackend(Accessibility& accessibility)
    : m_accessibility(accessibility) {}

void SystemAXTargetResolverBackend::prewarmRole(std::int32_t processID) {
    (void)m_accessibility.copyAttribute(m_accessibility.applicationElement(processID), ax::kRole,
                                        kMessagingTimeout);
}

bool SystemAXTargetResolverBackend::isEditableTarget(const AccessibilityElement& element) {
    const auto role = m_accessibility.copyAttribute(element, ax::kRole, kMessagingTimeout);
    if (role.error == AXError::success && role.value) {
        const auto name = role.value->string();
        if (name == ax::kRoleTextField || name == ax::kRoleTextArea || name == ax::kRoleComboBox) {
            return true;
        }
    }
    const auto editable = m_accessibility.copyAttribute(element, ax::kEditable, kMessagingTimeout);
    if (editable.error == AXError::success && editable.value && editable.value->boolean().value_or(false)) {
        return true;
    }
    const auto settable = m_accessibility.isAttributeSettable(element, ax::kValue, kMessagingTimeout);
    if (!settable.succeeded() || !*settable.value) {
        return false;
    }
    // The selection in the application's own offsets: a range in UTF-16 would take the text before it.
    return m_accessibility.copyAttribute(element, ax::kSelectionMark, kMessagingTimeout).succeeded();
}

bool SystemAXTargetResolverBackend::isFocusedEditableOf(const AccessibilityElement& owner,
                                                        std::int32_t processID) {
    const auto focused = m_accessibility.copyAttribute(owner, ax::kFocusedUIElement, kMessagingTimeout);
    const auto element =
        focused.error == AXError::success && focused.value ? focused.value->element() : std::nullopt;
    if (!element) {
        return false;
    }
    const auto pid = m_accessibility.processID(*element, kMessagingTimeout);
    return pid.succeeded() && *pid.value == processID && isEditableTarget(*element);
}

bool SystemAXTargetResolverBackend::focusedElementAvailable(std::int32_t processID) {
    return isFocusedEditableOf(m_accessibility.systemWideElement(), processID) ||
           isFocusedEditableOf(m_accessibility.applicationElement(processID), processID);
}

AXTargetResolverBackend::FocusLook SystemAXTargetResolverBackend::awaitFocusedElement(std::int32_t processID,
                                                                                      Nanoseconds timeout) {
    // The application's own focus only: a walk of other applications' trees would tell nothing of it.
    const auto focused = m_accessibility.copyAttribute(m_accessibility.applicationElement(processID),
                                                       ax::kFocusedUIElement, timeout);
    if (focused.error == AXError::notImplemented) {
        return FocusLook::switchedOff;
    }
    const auto element =
        focused.error == AXError::success && focused.value ? focused.value->element() : std::nullopt;
    if (!element) {
        return FocusLook::none;
    }
    const auto pid = m_accessibility.processID(*element, kMessagingTimeout);
    return pid.succeeded() && *pid.value == processID && isEditableTarget(*element) ? FocusLook::editable
                                                                                    : FocusLook::none;
}

std::optional<bool> SystemAXTargetResolverBackend::booleanAttribute(std::int32_t processID,
                                                                    const QString& name) {
    const auto read =
        m_accessibility.copyAttribute(m_accessibility.applicationElement(processID), name, kMessagingTimeout);
    if (read.error != AXError::success || !read.value) {
        return std::nullopt;
    }
    return read.value->boolean();
}

bool SystemAXTargetResolverBackend::isAttributeSettable(std::int32_t processID, const QString& name) {
    const auto read = m_accessibility.isAttributeSettable(m_accessibility.applicationElement(processID), name,
                                                          kMessagingTimeout);
    return read.succeeded() && *read.value;
}

bool SystemAXTargetResolverBackend::setBooleanAttribute(std::int32_t processID, const QString& name,
                                                        bool value) {
    return m_accessibility.setAttribute(m_accessibility.applicationElement(processID), name,
                                        AccessibilityValue::fromBool(value),
                                        kMessagingTimeout) == AXError::success;
}

} // namespace quill
