#pragma once

#include "replacement/InlineLoadingArtifact.h"

namespace quill {

struct AppSettings;

/// The two marks of inline feedback: typed while the model works, and shown briefly when the text
/// needed no change.
struct InlineFeedbackArtifact {
    InlineLoadingArtifact loading;
    InlineLoadingArtifact success;

    /// ".." and "✓".
    [[nodiscard]] static InlineFeedbackArtifact defaultFeedback();
    /// The marks the settings ask for: the default pair unless custom feedback is on; custom texts
    /// that are empty fall back to "(•ᴗ•).." and "✓". The loading style setting takes no part.
    [[nodiscard]] static InlineFeedbackArtifact resolve(const AppSettings& settings);

    friend bool operator==(const InlineFeedbackArtifact&, const InlineFeedbackArtifact&) = default;
};

} // namespace quill
