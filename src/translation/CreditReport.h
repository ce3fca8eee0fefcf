#pragma once

#include <QtGlobal>
#include <optional>

namespace quill {

/// What the official route reports after a request: the credit figures of the reply (either may be
/// unknown) and whether the official connection works. The preset store shows the figures and the state.
struct CreditReport {
    enum class Status { ok, fail };

    std::optional<qint64> remaining;
    std::optional<qint64> bonus;
    Status status = Status::ok;

    friend bool operator==(const CreditReport&, const CreditReport&) = default;
};

} // namespace quill
