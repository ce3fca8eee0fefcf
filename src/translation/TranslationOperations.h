#pragma once

#include "translation/CommandTranslation.h"
#include "translation/ComposeFinalisation.h"
#include "translation/CustomConnectionTester.h"
#include "translation/PinyinRouting.h"
#include "translation/RealtimeWordTranslation.h"
#include "translation/TranslationInvocation.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <stop_token>

namespace quill {

class TranslationClient;

/// The public translation operations of the client, for the flows: command translation (sentence
/// command, hot-key selection, tutorial), realtime word conversion and compose finalisation. Each runs in
/// the invocation `current` when it belongs to the client, otherwise in a new one with `stop`.
class TranslationOperations {
public:
    /// `client` must outlive the operations. Without `routing` the client's detector routes.
    explicit TranslationOperations(TranslationClient& client, PinyinRouting routing = {});
    TranslationOperations(const TranslationOperations&) = delete;
    TranslationOperations& operator=(const TranslationOperations&) = delete;

    [[nodiscard]] QCoro::Task<TranslationResult>
    performCommandTranslation(CommandTranslation::Request request,
                              const TranslationInvocation* current = nullptr, std::stop_token stop = {});
    [[nodiscard]] QCoro::Task<TranslationResult>
    translateRealtime(RealtimeWordTranslation::Request request,
                      const TranslationInvocation* current = nullptr, std::stop_token stop = {});
    [[nodiscard]] QCoro::Task<TranslationResult>
    composeFinalize(ComposeFinalisation::Request request, const TranslationInvocation* current = nullptr,
                    std::stop_token stop = {});

    /// The probe translation of the custom connection test: proofreading, shuangpin and the Chinese
    /// translation off, no context, no phrase hints. Valid while the operations live.
    [[nodiscard]] CustomConnectionTester::CommandTranslation connectionTestTranslation();

private:
    CommandTranslation m_command;
    RealtimeWordTranslation m_realtime;
    ComposeFinalisation m_compose;
};

} // namespace quill
