#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace quill {

/// A retained handle to an accessibility element of some application (or the system-wide element).
/// Copies share the element; a handle keeps it alive. Equality and hash are the desktop's own: two
/// handles to the same element compare equal even when they were obtained separately.
class AccessibilityElement {
public:
    /// The backend's representation of one element.
    class Node {
    public:
        virtual ~Node() = default;
        [[nodiscard]] virtual bool equals(const Node& other) const = 0;
        [[nodiscard]] virtual std::size_t hash() const = 0;
    };

    /// A null handle: refers to nothing, equal only to other null handles.
    AccessibilityElement() = default;
    explicit AccessibilityElement(std::shared_ptr<const Node> node)
        : m_node(std::move(node)) {}

    [[nodiscard]] bool isNull() const { return m_node == nullptr; }
    [[nodiscard]] const Node* node() const { return m_node.get(); }
    /// The desktop's hash of the element (0 for a null handle).
    [[nodiscard]] std::size_t hash() const { return m_node ? m_node->hash() : 0; }

    friend bool operator==(const AccessibilityElement& a, const AccessibilityElement& b) {
        if (!a.m_node || !b.m_node) {
            return a.m_node == b.m_node;
        }
        return a.m_node == b.m_node || a.m_node->equals(*b.m_node);
    }

private:
    std::shared_ptr<const Node> m_node;
};

} // namespace quill

template <> struct std::hash<quill::AccessibilityElement> {
    std::size_t operator()(const quill::AccessibilityElement& element) const noexcept {
        return element.hash();
    }
};
