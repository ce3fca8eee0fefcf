#pragma once

#include "core/async/Clock.h"
#include "input/AXTargetResolverBackend.h"
#include "platform/AccessibilityElement.h"

#include <chrono>

namespace quill {

class Accessibility;

/// The resolver's operations on the desktop's accessibility; every call is bounded by 0.3 s.
class SystemAXTargetResolverBackend final : public AXTargetResolverBackend {
public:
    static constexpr Nanoseconds kMessagingTimeout = std::chrono::milliseconds(300);

    /// `accessibility` must outlive the backend.
    explicit SystemAXTargetResolverBackend(Accessibility& accessibility);

    void prewarmRole(std::int32_t processID) override;
    [[nodiscard]] bool focusedElementAvailable(std::int32_t processID) override;
    [[nodiscard]] FocusLook awaitFocusedElement(std::int32_t processID, Nanoseconds timeout) override;
    [[nodiscard]] std::optional<bool> booleanAttribute(std::int32_t processID, const QString& name) override;
    [[nodiscard]] bool isAttributeSettable(std::int32_t processID, const QString& name) override;
    [[nodiscard]] bool setBooleanAttribute(std::int32_t processID, const QString& name, bool value) override;

private:
    /// A text role, an "AXEditable" that is true, or a settable value with a readable selection.
    [[nodiscard]] bool isEditableTarget(const AccessibilityElement& element);
    [[nodiscard]] bool isFocusedEditableOf(const AccessibilityElement& owner, std::int32_t processID);

    Accessibility& m_accessibility;
};

} // namespace quill
