#pragma once

#include "input/FocusedElementIdentity.h"
#include "input/SyntheticTextTransport.h"

#include <QDateTime>
#include <cstdint>
#include <memory>

namespace quill {

/// Identifies one recognised sentence-command gesture; the flows hold it to tell their own task's state
/// from a newer one's.
struct SentenceCommandToken {
    std::uint64_t activitySequence = 0; ///< physical activity sequence after the gesture's last space
    std::int32_t processID = 0;         ///< frontmost process when the gesture completed
    QDateTime triggeredAt;
    /// The focused element captured at the command boundary; takes no part in equality.
    std::shared_ptr<const FocusedElementIdentity> triggerTargetIdentity;
    /// Spaces of the gesture left visible in the field.
    int expectedVisibleTrailingSpaces = 0;
    SyntheticTextTransport syntheticTextTransport = SyntheticTextTransport::physicalKeyCode;

    friend bool operator==(const SentenceCommandToken& a, const SentenceCommandToken& b) {
        return a.activitySequence == b.activitySequence && a.processID == b.processID &&
               a.triggeredAt == b.triggeredAt &&
               a.expectedVisibleTrailingSpaces == b.expectedVisibleTrailingSpaces &&
               a.syntheticTextTransport == b.syntheticTextTransport;
    }
};

} // namespace quill
