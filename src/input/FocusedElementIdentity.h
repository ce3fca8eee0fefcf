#pragma once

#include "platform/AccessibilityElement.h"

#include <cstdint>

namespace quill {

/// Which focused element a command belongs to: captured at the command boundary by the accessibility
/// reader and checked again with `AccessibilityReader::validationResult` before and during write-back.
/// A copyable value; it keeps its element alive.
class FocusedElementIdentity {
public:
    FocusedElementIdentity(AccessibilityElement element, std::int32_t processID)
        : m_element(std::move(element))
        , m_processID(processID) {}

    [[nodiscard]] const AccessibilityElement& element() const { return m_element; }
    [[nodiscard]] std::int32_t processID() const { return m_processID; }

    friend bool operator==(const FocusedElementIdentity&, const FocusedElementIdentity&) = default;

private:
    AccessibilityElement m_element;
    std::int32_t m_processID = 0;
};

} // namespace quill
