#pragma once

namespace quill {

/// How one settlement request ended.
enum class SettlementResult {
    settled,   ///< taken by the service, or nothing more to do
    transient, ///< may succeed later: keep a confirmation queued
    rejected,  ///< will never succeed: drop it
};

} // namespace quill
