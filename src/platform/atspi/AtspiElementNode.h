#pragma once

#include "platform/AccessibilityElement.h"
#include "platform/atspi/AtspiObjectRef.h"

#include <QtGlobal>

namespace quill::atspi {

/// An element handle's node: the desktop as a whole, an application (by process id, resolved to its
/// bus name when used) or one accessible object.
class AtspiElementNode final : public AccessibilityElement::Node {
public:
    enum class Kind { systemWide, application, object };

    [[nodiscard]] static AccessibilityElement systemWide();
    [[nodiscard]] static AccessibilityElement application(qint64 pid);
    [[nodiscard]] static AccessibilityElement object(AtspiObjectRef ref);

    AtspiElementNode(Kind kind, qint64 pid, AtspiObjectRef ref)
        : m_kind(kind)
        , m_pid(pid)
        , m_ref(std::move(ref)) {}

    [[nodiscard]] bool equals(const AccessibilityElement::Node& other) const override;
    [[nodiscard]] std::size_t hash() const override;

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] qint64 pid() const { return m_pid; }
    [[nodiscard]] const AtspiObjectRef& ref() const { return m_ref; }

private:
    Kind m_kind;
    qint64 m_pid;
    AtspiObjectRef m_ref;
};

} // namespace quill::atspi
