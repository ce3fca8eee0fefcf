#pragma once

#include "diagnostics/Logger.h"
#include "flows/SentenceCommandAbortReason.h"
#include "flows/SentenceCommandEnds.h"
#include "flows/SentenceCommandRequest.h"

#include <cstdint>
#include <optional>

namespace quill {

/// The command state that processing reads and writes: the active request, the abort and the end.
class SentenceCommandOwner {
public:
    virtual ~SentenceCommandOwner() = default;

    virtual void storeActiveRequest(const SentenceCommandRequest& request) = 0;
    /// Clears the active request only while it is still the one of `token`.
    virtual void clearActiveRequest(const SentenceCommandToken& token) = 0;
    virtual void abortActiveSentenceCommand(SentenceCommandAbortReason reason,
                                            const std::optional<SentenceCommandToken>& matching,
                                            std::optional<std::uint64_t> beforeActivitySequence) = 0;
    /// Ends the command of `token` with its one terminal line; false (nothing written) when it ended
    /// already. An aborted command's line names the abort's reason.
    virtual bool endCommand(const SentenceCommandToken& token, const SentenceCommandEnds::EndLine& line,
                            LogContext context, LogLevel level) = 0;
};

} // namespace quill
