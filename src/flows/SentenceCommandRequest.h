#pragma once

#include "flows/SentenceCommandDelivery.h"
#include "input/InputSessionLease.h"
#include "input/SentenceCommandToken.h"

namespace quill {

/// One sentence command once its sentence has been read.
struct SentenceCommandRequest {
    SentenceCommandDelivery delivery;
    SentenceCommandToken token;
    /// Characters before the caret deleted besides the sentence (accessibility delivery only; 0 or 1).
    int additionalDeleteCount = 0;

    /// The input session the gesture belongs to.
    [[nodiscard]] InputSessionLease lease() const { return {token.activitySequence, token.processID}; }
};

} // namespace quill
