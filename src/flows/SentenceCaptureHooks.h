#pragma once

#include "replacement/InlineLoadingArtifact.h"

#include <QString>

namespace quill {

/// What the sentence command uses of the compose capture: its text as a sentence source, the loading
/// mark on its last word, and ending the capture when the result replaces it. Main thread.
class SentenceCaptureHooks {
public:
    virtual ~SentenceCaptureHooks() = default;

    [[nodiscard]] virtual bool isCapturing() const = 0;
    /// The composed text as typed.
    [[nodiscard]] virtual QString rawText() const = 0;
    /// Marks the last word as loading when a capture runs whose raw text is exactly `expectedRawText`.
    [[nodiscard]] virtual bool beginSentenceCommandLoading(const QString& expectedRawText,
                                                           const InlineLoadingArtifact& artifact) = 0;
    /// Removes the mark under the same condition.
    [[nodiscard]] virtual bool stopSentenceCommandLoading(const QString& expectedRawText) = 0;
    /// Removes the mark of a running capture without any check.
    virtual void stopSentenceCommandLoading() = 0;
    /// Ends the capture.
    virtual void cancel() = 0;
};

} // namespace quill
