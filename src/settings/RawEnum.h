#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <utility>

namespace quill {

/// Raw texts of the stored enumerations. Each enumeration specialises `RawCases` with its cases in
/// declaration order (also the case-iteration order) and their raw texts.
template <typename E> struct RawCases;

/// The raw text of a case (as stored and encoded).
template <typename E> [[nodiscard]] QString rawValue(E value) {
    for (const auto& [item, raw] : RawCases<E>::kCases) {
        if (item == value) {
            return QString::fromLatin1(raw);
        }
    }
    return {};
}

/// The case whose raw text is exactly `raw` (case-sensitive); nothing for any other text.
template <typename E> [[nodiscard]] std::optional<E> fromRawValue(QStringView raw) {
    for (const auto& [item, text] : RawCases<E>::kCases) {
        if (raw == QLatin1String(text)) {
            return item;
        }
    }
    return std::nullopt;
}

/// Every case in declaration order.
template <typename E> [[nodiscard]] constexpr auto allCases() {
    constexpr auto& cases = RawCases<E>::kCases;
    std::array<E, std::tuple_size_v<std::remove_cvref_t<decltype(cases)>>> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = cases[i].first;
    }
    return out;
}

} // namespace quill
