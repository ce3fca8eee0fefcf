#pragma once

#include "DesktopRig.h"
#include "RecordingHistory.h"
#include "ScriptedRealtimeTranslator.h"
#include "ScriptedTranslator.h"
#include "WordFlows.h"

namespace quill::e2e {

/// `DesktopRig` with the selection translation and the realtime word flow over scripted models.
class WordFlowRig : public DesktopRig {
public:
    explicit WordFlowRig(Clock& clock)
        : DesktopRig(clock) {}

    /// Starts the sentence command, the selection translation, the realtime word flow and the tap.
    void start() {
        startSentenceCommand(commandModel, history);
        flows.connect();
    }

    ScriptedTranslator commandModel{clock};
    ScriptedRealtimeTranslator realtimeModel{clock};
    RecordingHistory history;
    WordFlows flows{*this, commandModel, realtimeModel, history}; // last: stops first
};

} // namespace quill::e2e
