#pragma once

#include <QString>
#include <optional>

namespace quill {

/// The outcome of one connection check of the official service.
struct ConnectionCheckResult {
    enum class Kind {
        ok,        ///< the service answered; the figures it reported, when readable
        fail,      ///< the check failed; `error` is a short reason for the log
        exhausted, ///< the service answered that no credits are left
    };

    Kind kind = Kind::fail;
    std::optional<qint64> remaining;
    std::optional<qint64> bonus;
    std::optional<QString> error;

    [[nodiscard]] static ConnectionCheckResult ok(std::optional<qint64> remaining,
                                                  std::optional<qint64> bonus) {
        return {Kind::ok, remaining, bonus, std::nullopt};
    }
    [[nodiscard]] static ConnectionCheckResult fail(std::optional<QString> error) {
        return {Kind::fail, std::nullopt, std::nullopt, std::move(error)};
    }
    [[nodiscard]] static ConnectionCheckResult exhausted() { return {Kind::exhausted, {}, {}, {}}; }

    friend bool operator==(const ConnectionCheckResult&, const ConnectionCheckResult&) = default;
};

} // namespace quill
