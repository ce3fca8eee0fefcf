#pragma once

namespace quill {

/// The calling task was cancelled (its stop token was requested) before a reply was complete.
struct CancellationError {
    friend bool operator==(CancellationError, CancellationError) = default;
};

} // namespace quill
