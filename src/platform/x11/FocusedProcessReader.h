#pragma once

#include "platform/FocusedProcess.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quill::x11 {

class FocusedClient;
class X11Display;
class X11KeyPoster;

/// The one reading of which process holds the keyboard focus (the input focus's owner, see
/// FocusedClient), for every reader on any thread: on the posting thread through the poster's own
/// connection, in order with the keys it sent; elsewhere through a connection of its own, one read at a
/// time.
class FocusedProcessReader {
public:
    /// Null when the server cannot be reached. `poster` must outlive the reads on its thread.
    [[nodiscard]] static std::shared_ptr<FocusedProcessReader> open(X11KeyPoster& poster);
    ~FocusedProcessReader();
    FocusedProcessReader(const FocusedProcessReader&) = delete;
    FocusedProcessReader& operator=(const FocusedProcessReader&) = delete;

    [[nodiscard]] std::optional<std::int64_t> process();
    /// `reader`'s reading as the function every reader is handed; it keeps the reader.
    [[nodiscard]] static FocusedProcess function(std::shared_ptr<FocusedProcessReader> reader);

private:
    FocusedProcessReader(X11KeyPoster& poster, std::unique_ptr<X11Display> display);

    X11KeyPoster& m_poster;
    std::thread::id m_postingThread;
    std::mutex m_mutex; ///< one read at a time on the connection below
    std::unique_ptr<X11Display> m_display;
    std::unique_ptr<FocusedClient> m_client;
};

} // namespace quill::x11
