#pragma once

#include <QString>

namespace quill::CommandTranslationCore {

/// The output protocol of every command-translation and realtime prompt: one JSON object with "status",
/// "input_type", "interpreted_chinese", "candidate_index", "text" and "chinese_translation", and the
/// field rules. Begins with its heading line; system prompts append it after a blank line.
[[nodiscard]] const QString& intentBridgeOutputContract();

/// The contract's "unchanged" field rule, the whole line exactly as the contract holds it, for prompts
/// that swap it for another rule.
[[nodiscard]] const QString& intentBridgeUnchangedRuleLine();

} // namespace quill::CommandTranslationCore
