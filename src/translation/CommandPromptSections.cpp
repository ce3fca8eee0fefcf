/*
 * Builds a request's prompt by string edits on a by-value message list: instructions are appended
 * to system messages, data is prepended to user messages. Since each prepend lands in front of the
 * earlier ones, call order fixes the layout; adding the preference and then the context gives
 * context, task label, preference, original user text. The output contract goes to the end of the
 * system text, so it is added after the other sections. The functions share only constant texts,
 * and the Chinese-display contract is built once and kept.
 */
#include "translation/CommandPromptSections.h"

#include "core/json/JsonWriter.h"
#include "core/text/Text.h"
#include "pinyin/IntentBridgeOutputContract.h"
#include "translation/CommandPromptTexts.h"

#include <QJsonObject>
#include <QStringDecoder>

namespace quill::CommandPromptSections {

namespace {

// Roles are compared exactly and with case, so a message with role "System" would get no section.
const QString kSystemRole = QStringLiteral("system");
const QString kUserRole = QStringLiteral("user");

// Writing the excerpt as a JSON string value keeps quotes and line breaks in a preference from
// ending the data block early. A failed write or bytes that do not decode as UTF-8 give none, and
// the caller then leaves out the whole preference block, label included.
std::optional<QString> preferenceJson(const QString& preference) {
    const auto bytes = json::writeJson(
        QJsonObject{{QStringLiteral("content"), preferenceExcerpt(preference)}}, {.escapeSlash = true});
    if (!bytes.ok()) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes.value());
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<QString> englishPreferenceText(EnglishExpressionPreferenceMode mode) {
    switch (mode) {
    case EnglishExpressionPreferenceMode::formalWriting:
        return CommandPromptTexts::formalPreferenceText();
    case EnglishExpressionPreferenceMode::casualConversation:
        return CommandPromptTexts::casualPreferenceText();
    case EnglishExpressionPreferenceMode::automatic:
    case EnglishExpressionPreferenceMode::custom:
        break;
    }
    return std::nullopt;
}

// Counts grapheme clusters, not UTF-16 units, so the cut never splits an emoji or a combined
// character.
QString preferenceExcerpt(const QString& preference) {
    return text::graphemePrefix(preference, kPreferenceCharacterLimit);
}

QList<Message> addingEnglishExpressionPreference(const std::optional<QString>& preference,
                                                 QList<Message> messages) {
    // Only an absent preference is skipped here; an empty string still produces the label and an
    // empty content value.
    if (!preference) {
        return messages;
    }
    const auto json = preferenceJson(*preference);
    if (!json) {
        return messages;
    }
    const QString prefix = CommandPromptTexts::preferenceLabel() + *json + QStringLiteral("\n\n");
    for (Message& message : messages) {
        if (message.role == kUserRole) {
            message.content.prepend(prefix);
        }
    }
    return messages;
}

QList<Message> addingContext(const std::optional<ContextSelection>& context, QList<Message> messages,
                             bool commandTranslation) {
    // The system suffix is added even without a context, in its short form. A null or empty
    // reference only leaves the user messages alone.
    const std::optional<QString> reference = context ? context->promptReference() : std::nullopt;
    const bool longForm = context && context->route == ContextRoute::realtime;
    const bool scopeNote = commandTranslation || (context && context->route == ContextRoute::command);
    const QString systemSuffix = CommandPromptTexts::expressionQualitySection() +
                                 (longForm ? CommandPromptTexts::referenceContextLongSection()
                                           : CommandPromptTexts::referenceContextShortSection()) +
                                 CommandPromptTexts::appSceneStyleSection() +
                                 (scopeNote ? CommandPromptTexts::styleScopeNote() : QString());
    for (Message& message : messages) {
        if (message.role == kSystemRole) {
            message.content.append(systemSuffix);
        } else if (message.role == kUserRole && reference && !reference->isEmpty()) {
            message.content.prepend(CommandPromptTexts::contextLabel() + *reference +
                                    CommandPromptTexts::taskLabel());
        }
    }
    return messages;
}

QList<Message> addingOutputContract(const QString& contract, QList<Message> messages) {
    for (Message& message : messages) {
        if (message.role == kSystemRole) {
            message.content.append(QStringLiteral("\n\n") + contract);
        }
    }
    return messages;
}

const QString& intentBridgeOutputContract() {
    return CommandTranslationCore::intentBridgeOutputContract();
}

const QString& chineseDisplayOutputContract() {
    static const QString contract = [] {
        // The replacement works on a copy and matches the rule line verbatim. If that line and the
        // contract text ever differ by a character, nothing is replaced and the "unchanged" rule
        // stays in force.
        QString text = CommandTranslationCore::intentBridgeOutputContract();
        text.replace(CommandTranslationCore::intentBridgeUnchangedRuleLine(),
                     CommandPromptTexts::chineseDisplayRuleLine());
        return text;
    }();
    return contract;
}

const QString& outputContract(bool chineseDisplay) {
    return chineseDisplay ? chineseDisplayOutputContract() : intentBridgeOutputContract();
}

} // namespace quill::CommandPromptSections
