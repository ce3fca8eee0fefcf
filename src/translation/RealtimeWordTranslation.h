#pragma once

#include "diagnostics/Logger.h"
#include "input/ContextSelection.h"
#include "pinyin/AmbiguousPinyinSpan.h"
#include "pinyin/FullPinyinDecoder.h"
#include "settings/EnglishExpressionPreferenceMode.h"
#include "translation/ChatRequest.h"
#include "translation/PinyinRouting.h"
#include "translation/TranslationInvocation.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

namespace quill {

class CommandTranslation;
class TranslationClient;

/// Converts the pinyin word (or run of words) the user just finished typing: one request on the
/// realtime route, checked against the word's candidate readings. When the raw keys read as one
/// high-risk pinyin stretch, a resolver request and a whole command translation of the resolved Chinese
/// are tried first. The flow cleans and types the English itself.
class RealtimeWordTranslation {
public:
    struct Request {
        /// The decoded syllables, separated by apostrophes or spaces.
        QString syllabified;
        /// The keys as typed; absent for a run of several accumulated words.
        std::optional<QString> rawInput;
        /// The word as full pinyin: what the request is about.
        QString fallbackPinyin;
        /// The application's recent English output.
        std::optional<QString> appContext;
        /// The text before the caret.
        std::optional<QString> screenContext;
        std::optional<ContextSelection> context;
        /// The flow's decoder analysis of the syllables.
        FullPinyinDecoder::CandidateAnalysis candidateAnalysis;
        bool decodeFailed = false;
        QString interactionID;
    };

    /// `client` and `commandTranslation` must outlive the translation and every call.
    RealtimeWordTranslation(TranslationClient& client, CommandTranslation& commandTranslation,
                            PinyinRouting routing);

    /// The operation, with the entry rule of the client (see `CommandTranslation`).
    [[nodiscard]] QCoro::Task<TranslationResult>
    translateRealtime(Request request, const TranslationInvocation* current = nullptr,
                      std::stop_token stop = {});

    /// The analysis' candidates when they come from words (exact phrase, segmented words, mixed word and
    /// character); none otherwise.
    [[nodiscard]] static QStringList candidateList(const FullPinyinDecoder::CandidateAnalysis& analysis);

    /// The single realtime request of `request` under the given preference mode.
    [[nodiscard]] static ChatRequest singleRequest(const Request& request,
                                                   EnglishExpressionPreferenceMode mode);

private:
    [[nodiscard]] QCoro::Task<TranslationResult> run(const TranslationInvocation& invocation,
                                                     Request request);
    /// None when the route gave no answer and the single request is to be sent.
    [[nodiscard]] QCoro::Task<std::optional<TranslationResult>>
    performGlobalRealtimeTwoStep(const TranslationInvocation& invocation, QString rawInput,
                                 QList<AmbiguousPinyinSpan> spans, std::optional<ContextSelection> context,
                                 QString interactionID);

    TranslationClient& m_client;
    CommandTranslation& m_commandTranslation;
    PinyinRouting m_routing;
};

} // namespace quill
