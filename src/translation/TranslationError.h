#pragma once

#include <QString>
#include <optional>

namespace quill {

/// The user-facing failure of a translation operation. `message` is shown in toasts and history rows
/// as it is; `details` carries the technical report of a custom endpoint's failure and nothing else.
struct TranslationError {
    QString message;
    std::optional<QString> details;

    [[nodiscard]] static TranslationError withMessage(QString message) { return {std::move(message), {}}; }

    friend bool operator==(const TranslationError&, const TranslationError&) = default;
};

} // namespace quill
