#pragma once

#include "flows/SentenceCommandAbortReason.h"
#include "flows/SentenceCommandRequest.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace quill {

/// A result the field did not get: `tell` gives it to the user (the English on the clipboard, said
/// so), `release` lets it go unseen. Exactly one of them is called.
struct UndeliveredResult {
    std::function<void()> tell;
    std::function<void()> release;
    /// The focus verifiably left the field: once the loading characters are taken back the result goes
    /// unseen, as for any command whose field the user left. Otherwise (the field only stopped answering)
    /// the user, who never left, is told of it then too.
    bool focusLeft = true;
};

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
    /// After the abort of the command of `token`: keeps `result` while the loading characters it left wait
    /// for the user's return, to tell them of it when the characters cannot be taken back. False when
    /// nothing waits: the caller lets the result go.
    [[nodiscard]] virtual bool holdUndeliveredResult(const SentenceCommandToken& token,
                                                     UndeliveredResult result) = 0;
    /// The loading characters the command of `request` left in its field, the user told of them: taken
    /// back once the field shows them unchanged.
    virtual void keepLeftoverMarks(const SentenceCommandRequest& request) = 0;
};

} // namespace quill
