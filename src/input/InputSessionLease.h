#pragma once

#include <cstdint>

namespace quill {

/// The activity sequence and process of the user's current input session.
struct InputSessionLease {
    std::uint64_t activitySequence = 0;
    std::int32_t processID = 0;

    friend bool operator==(const InputSessionLease&, const InputSessionLease&) = default;
};

} // namespace quill
