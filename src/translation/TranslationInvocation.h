#pragma once

#include "core/async/Clock.h"
#include "providers/LLMConnectionSnapshot.h"

#include <stop_token>

namespace quill {

class TranslationClient;

/// The frame of one public operation of the translation client: the connection it uses, the deadline
/// every request of the call shares, and the call's own stop token. Built once when an operation starts;
/// nested operations of the same client receive the same frame, so they share its connection, deadline
/// and cancellation. It lives exactly as long as the operation that built it.
struct TranslationInvocation {
    /// The client that built the frame; a frame of another client is not used.
    const TranslationClient* client = nullptr;
    LLMConnectionSnapshot connection;
    /// Uptime of the client's clock at which the call runs out of time.
    Nanoseconds deadline{0};
    /// Cancels this call and nothing else.
    std::stop_token stop;

    [[nodiscard]] bool isCancelled() const { return stop.stop_requested(); }
};

} // namespace quill
