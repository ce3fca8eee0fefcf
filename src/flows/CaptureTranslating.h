#pragma once

#include "flows/SentenceTranslating.h"
#include "translation/ComposeFinalisation.h"

namespace quill {

/// What the compose capture asks of the language-model client: single words through the command
/// translation, the whole text through the compose finalisation, and the settlement of deliveries.
class CaptureTranslating : public SentenceTranslating {
public:
    /// Never fails other than by its result; `stop` cancels the request.
    [[nodiscard]] virtual QCoro::Task<TranslationResult> composeFinalize(ComposeFinalisation::Request request,
                                                                         std::stop_token stop) = 0;
};

} // namespace quill
