#include "replacement/InlineFeedbackArtifact.h"

#include "settings/AppSettings.h"

namespace quill {

namespace {
const QString kSuccessMark = QStringLiteral("✓");
}

InlineFeedbackArtifact InlineFeedbackArtifact::defaultFeedback() {
    return {InlineLoadingArtifact::dots(), InlineLoadingArtifact::fromText(kSuccessMark)};
}

InlineFeedbackArtifact InlineFeedbackArtifact::resolve(const AppSettings& settings) {
    if (!settings.customInlineFeedbackEnabled) {
        return defaultFeedback();
    }
    const QString loading = settings.customInlineLoadingText.isEmpty() ? QStringLiteral("(•ᴗ•)..")
                                                                       : settings.customInlineLoadingText;
    const QString success =
        settings.customInlineSuccessText.isEmpty() ? kSuccessMark : settings.customInlineSuccessText;
    return {InlineLoadingArtifact::fromText(loading), InlineLoadingArtifact::fromText(success)};
}

} // namespace quill
