#pragma once

#include "pinyin/TranslationOutcome.h"

#include <QString>
#include <optional>
#include <variant>

namespace quill {

/// The verdict of validating one model reply: a valid outcome, or invalid with a snake-case reason code.
class IntentBridgeValidation {
public:
    [[nodiscard]] static IntentBridgeValidation valid(TranslationOutcome outcome) {
        return IntentBridgeValidation(std::move(outcome));
    }
    [[nodiscard]] static IntentBridgeValidation invalid(QString reason) {
        return IntentBridgeValidation(std::move(reason));
    }

    [[nodiscard]] bool isValid() const { return m_value.index() == 0; }
    /// The outcome of a valid verdict, else null.
    [[nodiscard]] const TranslationOutcome* outcome() const {
        return std::get_if<TranslationOutcome>(&m_value);
    }
    /// The reason code of an invalid verdict, else none.
    [[nodiscard]] std::optional<QString> reason() const {
        const auto* reason = std::get_if<QString>(&m_value);
        return reason ? std::optional(*reason) : std::nullopt;
    }

private:
    explicit IntentBridgeValidation(std::variant<TranslationOutcome, QString> value)
        : m_value(std::move(value)) {}

    std::variant<TranslationOutcome, QString> m_value;
};

} // namespace quill
