#pragma once

#include "diagnostics/Logger.h"
#include "pinyin/AmbiguousPinyinSpan.h"
#include "pinyin/FullPinyinPhraseHint.h"
#include "pinyin/Message.h"
#include "pinyin/PinyinGuardFragment.h"
#include "translation/PromptRoute.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quill {

/// One model request as an operation hands it to the round trip: the messages already assembled, and
/// what the reply is checked against.
struct ChatRequest {
    /// The user text the messages were built from: counted for the log and the output-token budget,
    /// and hidden in a custom endpoint's error details; never sent by itself.
    QString text;
    QList<Message> messages;
    PromptRoute route = PromptRoute::commandTranslation;
    QString interactionID;
    /// Merged into the "llm request" log line (replacing keys of the same name).
    LogContext ctxExtras;
    /// Pinyin that must not survive untranslated; its presence also counts as pinyin evidence.
    QList<PinyinGuardFragment> protectedPinyin;
    /// The request's full-pinyin phrase hints (already in the messages): pinyin evidence and output guards.
    QList<FullPinyinPhraseHint> ambiguousFullPinyin;
    /// The realtime word's candidate readings (none counts as empty).
    std::optional<QStringList> realtimeCandidates;
    /// When present the reply is checked by the open-intent policy against these, whatever the route.
    std::optional<QStringList> openPinyinIntentCandidates;
    /// When not empty (and no open-intent candidates), the reply is a span-decision reply.
    QList<AmbiguousPinyinSpan> ambiguitySpans;
    /// How often the request may be repeated after a reply that breaks the span-decision contract.
    int ambiguityContractRetries = 0;
    bool abstainHasPinyinEvidence = false;
    /// The caller wants a Chinese translation of the English; also picks the bilingual token budget.
    bool requiresChineseTranslation = false;
};

} // namespace quill
