#pragma once

#include "flows/SentenceCaptureHooks.h"

namespace quill {

/// A capture that never starts: the sentence command always reads the focused field.
class IdleSentenceCapture final : public SentenceCaptureHooks {
public:
    [[nodiscard]] bool isCapturing() const override { return false; }
    [[nodiscard]] QString rawText() const override { return {}; }
    [[nodiscard]] bool beginSentenceCommandLoading(const QString&, const InlineLoadingArtifact&) override {
        return false;
    }
    [[nodiscard]] bool stopSentenceCommandLoading(const QString&) override { return false; }
    void stopSentenceCommandLoading() override {}
    void cancel() override {}
};

} // namespace quill
