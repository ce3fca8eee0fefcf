#pragma once

#include "flows/SentenceCommandAbortReason.h"
#include "flows/SentenceCommandRequest.h"

#include <cstdint>
#include <optional>

namespace quill {

/// The command state that processing reads and writes: the active request and the abort.
class SentenceCommandOwner {
public:
    virtual ~SentenceCommandOwner() = default;

    virtual void storeActiveRequest(const SentenceCommandRequest& request) = 0;
    /// Clears the active request only while it is still the one of `token`.
    virtual void clearActiveRequest(const SentenceCommandToken& token) = 0;
    virtual void abortActiveSentenceCommand(SentenceCommandAbortReason reason,
                                            const std::optional<SentenceCommandToken>& matching,
                                            std::optional<std::uint64_t> beforeActivitySequence) = 0;
    /// Why the command of `token` was aborted; nothing when it was not (or a newer one was since).
    [[nodiscard]] virtual std::optional<SentenceCommandAbortReason>
    abortReason(const SentenceCommandToken& token) const = 0;
};

} // namespace quill
