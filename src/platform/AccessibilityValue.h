#pragma once

#include "platform/AXRange.h"
#include "platform/AccessibilityElement.h"

#include <QString>
#include <optional>
#include <variant>

namespace quill {

/// A value read from an accessibility attribute: a string, a number (Booleans are numbers), an element,
/// a boxed accessibility value (a range, or a geometry value that does not decode as a range), or
/// something else (a list, data) that the services do not read.
class AccessibilityValue {
public:
    /// The desktop's boxed value type; only `range` decodes as an `AXRange`.
    struct Boxed {
        enum class Type { range, point, size, rect, error };
        Type type = Type::range;
        AXRange range; ///< meaningful for `Type::range` only
        friend bool operator==(const Boxed&, const Boxed&) = default;
    };
    /// A value of a type outside this list (an array, raw data).
    struct Other {
        friend bool operator==(const Other&, const Other&) = default;
    };

    AccessibilityValue(QString string)
        : m_value(std::move(string)) {}
    AccessibilityValue(double number)
        : m_value(number) {}
    AccessibilityValue(AccessibilityElement element)
        : m_value(std::move(element)) {}
    AccessibilityValue(AXRange range)
        : m_value(Boxed{Boxed::Type::range, range}) {}
    AccessibilityValue(Boxed boxed)
        : m_value(boxed) {}
    AccessibilityValue(Other other)
        : m_value(other) {}

    /// A Boolean, which the desktop reports as a number.
    [[nodiscard]] static AccessibilityValue fromBool(bool boolean) { return {boolean ? 1.0 : 0.0}; }

    [[nodiscard]] std::optional<QString> string() const {
        return holds<QString>() ? std::optional(std::get<QString>(m_value)) : std::nullopt;
    }
    [[nodiscard]] std::optional<double> number() const {
        return holds<double>() ? std::optional(std::get<double>(m_value)) : std::nullopt;
    }
    /// A number read as a Boolean (non-zero is true).
    [[nodiscard]] std::optional<bool> boolean() const {
        return holds<double>() ? std::optional(std::get<double>(m_value) != 0.0) : std::nullopt;
    }
    [[nodiscard]] std::optional<AccessibilityElement> element() const {
        return holds<AccessibilityElement>() ? std::optional(std::get<AccessibilityElement>(m_value))
                                             : std::nullopt;
    }
    /// Whether the value is of the desktop's boxed accessibility value type.
    [[nodiscard]] bool isBoxed() const { return holds<Boxed>(); }
    /// The range of a boxed range value; nothing for any other value.
    [[nodiscard]] std::optional<AXRange> range() const {
        if (!holds<Boxed>() || std::get<Boxed>(m_value).type != Boxed::Type::range) {
            return std::nullopt;
        }
        return std::get<Boxed>(m_value).range;
    }

    friend bool operator==(const AccessibilityValue&, const AccessibilityValue&) = default;

private:
    template <typename T> [[nodiscard]] bool holds() const { return std::holds_alternative<T>(m_value); }

    std::variant<QString, double, AccessibilityElement, Boxed, Other> m_value;
};

} // namespace quill
