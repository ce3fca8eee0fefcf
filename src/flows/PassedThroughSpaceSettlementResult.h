#pragma once

#include "input/FocusedTextProbeSnapshot.h"

#include <QString>
#include <optional>

namespace quill {

/// How the wait for the gesture's visible trailing spaces ended.
struct PassedThroughSpaceSettlementResult {
    enum class Kind {
        settled,             ///< `snapshot` shows the landed spaces and no selection
        unobserved,          ///< the field was never read
        hostEditNotObserved, ///< the field was read, but the spaces never settled in it
        sensitive,           ///< the field must not be read
        aborted,             ///< cancelled, interrupted, or the focus or input session moved on
    };

    Kind kind = Kind::unobserved;
    std::optional<FocusedTextProbeSnapshot> snapshot;
    /// Why an aborted wait ended the command, when it is the command's end (the focus moved to another
    /// field while waiting); nothing when something else ends it.
    std::optional<QString> abortReason;
    /// What the user is told of an aborted wait that no input of theirs ended (the application moved the
    /// focus, or drew its field again).
    std::optional<QString> notice;
};

} // namespace quill
