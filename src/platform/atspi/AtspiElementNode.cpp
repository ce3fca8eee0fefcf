/*
 * Builds the three kinds of element handle, each over a shared const node, and compares nodes by
 * kind, process id and object reference rather than by address.
 */
#include "platform/atspi/AtspiElementNode.h"

#include <memory>

namespace quill::atspi {

AccessibilityElement AtspiElementNode::systemWide() {
    return AccessibilityElement(
        std::make_shared<const AtspiElementNode>(Kind::systemWide, 0, AtspiObjectRef{}));
}

AccessibilityElement AtspiElementNode::application(qint64 pid) {
    return AccessibilityElement(
        std::make_shared<const AtspiElementNode>(Kind::application, pid, AtspiObjectRef{}));
}

AccessibilityElement AtspiElementNode::object(AtspiObjectRef ref) {
    return AccessibilityElement(std::make_shared<const AtspiElementNode>(Kind::object, 0, std::move(ref)));
}

bool AtspiElementNode::equals(const AccessibilityElement::Node& other) const {
    const auto* node = dynamic_cast<const AtspiElementNode*>(&other);
    return node != nullptr && node->m_kind == m_kind && node->m_pid == m_pid && node->m_ref == m_ref;
}

std::size_t AtspiElementNode::hash() const {
    // The seed mixes in the other two fields `equals` compares, so equal nodes hash alike:
    // application 7 gives 7 * 31 + 1 = 218.
    return qHash(m_ref, static_cast<size_t>(m_pid) * 31 + static_cast<size_t>(m_kind));
}

} // namespace quill::atspi
