#pragma once

#include "input/ContextSelection.h"
#include "pinyin/Message.h"
#include "settings/EnglishExpressionPreferenceMode.h"

#include <QList>
#include <QString>
#include <optional>

/// Adds the shared prompt sections to the chat messages of a request. Each operation returns the
/// messages in the same number and order, keeping every role and reasoning text; messages whose role is
/// neither "system" nor "user" pass untouched. Pure functions.
namespace quill::CommandPromptSections {

/// How much of an English preference a request carries, in characters.
inline constexpr qsizetype kPreferenceCharacterLimit = 500;

/// The preset preference text of a mode: formal writing and casual conversation have one, the others
/// none.
[[nodiscard]] std::optional<QString> englishPreferenceText(EnglishExpressionPreferenceMode mode);
/// The first 500 characters of a preference.
[[nodiscard]] QString preferenceExcerpt(const QString& preference);

/// Puts the preference label and {"content": preference} (its first 500 characters, compact JSON with
/// "/" escaped) before every user message. Without a preference, or when it cannot be written, the
/// messages come back unchanged.
[[nodiscard]] QList<Message> addingEnglishExpressionPreference(const std::optional<QString>& preference,
                                                               QList<Message> messages);

/// Appends to every system message the expression-quality section, a reference-context section (the
/// long form only for a context of the realtime word route), the app-scene style section and, for a
/// command translation or a context of the command route, the style-scope note. Puts the context label,
/// the context's prompt reference and the task label before every user message when that reference is
/// not empty.
[[nodiscard]] QList<Message> addingContext(const std::optional<ContextSelection>& context,
                                           QList<Message> messages, bool commandTranslation);

/// Appends "\n\n" and `contract` to every system message.
[[nodiscard]] QList<Message> addingOutputContract(const QString& contract, QList<Message> messages);

/// The output contract of command and realtime requests.
[[nodiscard]] const QString& intentBridgeOutputContract();
/// The contract while Chinese feedback is shown: its "unchanged" rule line replaced by the Chinese-display
/// rule line.
[[nodiscard]] const QString& chineseDisplayOutputContract();
/// One of the two forms above.
[[nodiscard]] const QString& outputContract(bool chineseDisplay);

} // namespace quill::CommandPromptSections
