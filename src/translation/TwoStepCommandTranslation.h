#pragma once

#include "diagnostics/Logger.h"
#include "input/ContextSelection.h"
#include "pinyin/AmbiguousPinyinSpan.h"
#include "pinyin/FullPinyinPhraseHint.h"
#include "pinyin/PinyinGuardFragment.h"
#include "pinyin/TranslationOutput.h"
#include "translation/ChatRequest.h"
#include "translation/TranslationInvocation.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace quill {

class TranslationClient;

/// The command translation of a text with ambiguous pinyin spans, in two model requests.
/// The global two-step first resolves every span to a Chinese reading, then translates that reading with
/// the full command prompt. The audited translation sends the ordinary command request first and, only
/// when its answer still carries a span or changes nothing, a repair request that resolves the spans
/// explicitly. Both run inside the caller's invocation; a first-step result that is thrown away has its
/// delivery cancelled.
class TwoStepCommandTranslation {
public:
    struct GlobalRequest {
        /// The masked text.
        QString text;
        QList<AmbiguousPinyinSpan> spans;
        bool proofreadAfterTranslation = false;
        bool includeChineseTranslation = false;
        std::optional<ContextSelection> context;
        QString interactionID;
        LogContext ctxExtras;
        /// Applied to the translation step only.
        std::optional<QString> englishPreference;
    };

    struct AuditedRequest {
        /// The masked text.
        QString text;
        QList<AmbiguousPinyinSpan> spans;
        bool proofreadAfterTranslation = false;
        bool shuangpin = false;
        bool includeChineseTranslation = false;
        /// The English-word test handed to the Xiaohe hint builder.
        std::function<bool(const QString&)> isEnglish;
        QList<FullPinyinPhraseHint> fullPinyinHints;
        std::optional<ContextSelection> context;
        QString interactionID;
        LogContext ctxExtras;
        /// The plan's guard fragments.
        QList<PinyinGuardFragment> protectedPinyin;
        std::optional<QString> englishPreference;
    };

    /// `client` must outlive the translation and every call.
    explicit TwoStepCommandTranslation(TranslationClient& client);

    /// None when the route produced no answer (the caller then sends its direct request); the cancelled
    /// call's failure, or an ok whose output `combining` built, otherwise.
    [[nodiscard]] QCoro::Task<std::optional<TranslationResult>>
    performGlobalCommandTwoStep(const TranslationInvocation& invocation, GlobalRequest request);

    /// The baseline's failure or abstain, the baseline when no span survived it, the repair's ok, or
    /// abstain(unreliableOutput) when the repair gave nothing usable.
    [[nodiscard]] QCoro::Task<TranslationResult>
    performAuditedCommandTranslation(const TranslationInvocation& invocation, AuditedRequest request);

    /// The output of a two-step: the delivered step's text and Chinese translation, `interpretedChinese`,
    /// strategy "global_two_step", and the settlements of both steps, the prior step's first.
    [[nodiscard]] static TranslationOutput combining(const TranslationOutput& delivered,
                                                     const TranslationOutput& prior,
                                                     const QString& interpretedChinese);

    /// "failure", "abstain" or "unchanged": what a result that is not ok was.
    [[nodiscard]] static QString outcomeReason(const TranslationResult& result);

    /// The first step of a global two-step path: the resolver's reading (`prior`), the result to end with
    /// when the invocation was cancelled meanwhile (`cancelled`; the reading's delivery is cancelled), or
    /// neither when the path falls back (logged under `strategy`).
    struct GlobalReading {
        std::optional<TranslationOutput> prior;
        std::optional<TranslationResult> cancelled;
    };
    [[nodiscard]] static QCoro::Task<GlobalReading>
    resolveGlobalReading(TranslationClient& client, const TranslationInvocation& invocation,
                         ChatRequest resolver, QString strategy);

private:
    [[nodiscard]] QCoro::Task<TranslationResult>
    repair(const TranslationInvocation& invocation, const AuditedRequest& request, qsizetype triggeredSpans);

    TranslationClient& m_client;
};

} // namespace quill
