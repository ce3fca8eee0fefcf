#pragma once

#include "pinyin/TranslationAbstainReason.h"
#include "pinyin/TranslationOutput.h"

#include <optional>
#include <variant>

namespace quill {

/// The result of one translation request: replace (ok), withhold (abstain) or nothing to do
/// (unchanged). Deliberately without equality.
class TranslationOutcome {
public:
    enum class Kind { ok, abstain, unchanged };

    [[nodiscard]] static TranslationOutcome ok(TranslationOutput output) {
        return TranslationOutcome(std::move(output));
    }
    [[nodiscard]] static TranslationOutcome abstain(TranslationAbstainReason reason) {
        return TranslationOutcome(reason);
    }
    [[nodiscard]] static TranslationOutcome unchanged() { return TranslationOutcome(std::monostate{}); }

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_value.index()); }
    [[nodiscard]] bool isOk() const { return kind() == Kind::ok; }
    [[nodiscard]] bool isAbstain() const { return kind() == Kind::abstain; }
    [[nodiscard]] bool isUnchanged() const { return kind() == Kind::unchanged; }

    /// The output of an `ok` outcome, else null.
    [[nodiscard]] const TranslationOutput* output() const { return std::get_if<TranslationOutput>(&m_value); }
    /// The reason of an `abstain` outcome, else none.
    [[nodiscard]] std::optional<TranslationAbstainReason> abstainReason() const {
        const auto* reason = std::get_if<TranslationAbstainReason>(&m_value);
        return reason ? std::optional(*reason) : std::nullopt;
    }

private:
    using Value = std::variant<TranslationOutput, TranslationAbstainReason, std::monostate>;
    explicit TranslationOutcome(Value value)
        : m_value(std::move(value)) {}

    Value m_value;
};

} // namespace quill
