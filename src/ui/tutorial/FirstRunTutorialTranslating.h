#pragma once

#include "core/Result.h"
#include "pinyin/TranslationOutput.h"
#include "translation/TranslationError.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace quill {

/// What the tutorial needs of the language-model client: one conversion of the practice sentence and
/// the settlement of its delivery. Main thread.
class FirstRunTutorialTranslating {
public:
    using Outcome = Result<TranslationOutput, TranslationError>;

    virtual ~FirstRunTutorialTranslating() = default;

    /// One command translation of `text`; every problem comes back as the text to show.
    [[nodiscard]] virtual QCoro::Task<Outcome> translateFirstRunTutorial(QString text) = 0;
    /// The output was shown to the user.
    [[nodiscard]] virtual QCoro::Task<void> confirmDelivery(TranslationOutput output) = 0;
    /// The output was not used. Runs to its end even when the caller is cancelled.
    [[nodiscard]] virtual QCoro::Task<void> cancelFirstRunTutorialDelivery(TranslationOutput output) = 0;
};

} // namespace quill
