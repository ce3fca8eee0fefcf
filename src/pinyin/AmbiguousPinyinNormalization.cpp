#include "pinyin/AmbiguousPinyinNormalization.h"

#include "core/text/Text.h"
#include "pinyin/AsciiTokenAnalysis.h"
#include "pinyin/ModelReplyCleaning.h"

#include <QHash>
#include <array>

namespace quill::CommandTranslationCore {

namespace {

constexpr QStringView kChoiceSeparator = u"；";

std::optional<AmbiguousPinyinResponse> decodeResponse(const QString& text) {
    auto response = AmbiguousPinyinResponse::decode(text.toUtf8());
    if (!response.ok())
        return std::nullopt;
    return std::move(response).value();
}

} // namespace

std::optional<AmbiguousPinyinResponse> decodeAmbiguousPinyinResponse(const QString& reply) {
    QString t = stripThinkingContent(reply);
    t.remove(QStringLiteral("```json"));
    t.remove(QStringLiteral("```"));
    t = text::trimmed(t);
    const std::array<std::optional<QString>, 3> candidates{t, extractFirstJSONObject(t),
                                                           extractLastJSONObject(t)};
    for (const auto& candidate : candidates) {
        if (!candidate)
            continue;
        if (auto response = decodeResponse(*candidate))
            return response;
    }
    return std::nullopt;
}

std::optional<TranslationOutcome> normalizeAmbiguousPinyin(const QString& reply,
                                                           const QList<AmbiguousPinyinSpan>& spans,
                                                           bool requiresChineseTranslation) {
    const auto response = decodeAmbiguousPinyinResponse(reply);
    if (!response)
        return std::nullopt;

    QHash<QString, QString> choices;
    for (const AmbiguousPinyinResponse::Decision& decision : response->decisions) {
        if (choices.contains(decision.source))
            return std::nullopt;
        choices.insert(decision.source, decision.choice);
    }
    if (choices.size() != spans.size())
        return std::nullopt;
    QStringList chosen;
    for (const AmbiguousPinyinSpan& span : spans) {
        const auto found = choices.constFind(span.source);
        if (found == choices.cend() || !containsHan(*found))
            return std::nullopt;
        chosen.append(*found);
    }

    const QString text = text::trimmed(response->text);
    if (text.isEmpty() || containsHan(text))
        return std::nullopt;
    for (const AmbiguousPinyinSpan& span : spans) {
        if (containsResegmentedASCIISequence(text, span.source, true))
            return std::nullopt;
    }

    std::optional<QString> chineseTranslation;
    if (requiresChineseTranslation) {
        const auto& translation = response->chineseTranslation;
        if (!translation || text::trimmed(*translation).isEmpty() || !containsHan(*translation))
            return std::nullopt;
        chineseTranslation = *translation;
    } else if (response->chineseTranslation) {
        return std::nullopt;
    }

    return TranslationOutcome::ok(TranslationOutput{
        text, chineseTranslation, chosen.join(kChoiceSeparator.toString()), std::nullopt, {}});
}

QList<AmbiguousPinyinSpan> residualAmbiguousSpans(const QString& text,
                                                  const QList<AmbiguousPinyinSpan>& spans) {
    QList<AmbiguousPinyinSpan> residual;
    for (const AmbiguousPinyinSpan& span : spans) {
        if (containsResegmentedASCIISequence(text, span.source, true))
            residual.append(span);
    }
    return residual;
}

} // namespace quill::CommandTranslationCore
