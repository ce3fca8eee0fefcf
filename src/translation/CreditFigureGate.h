#pragma once

#include "providers/HTTPResponse.h"
#include "translation/CreditRevisionGateStore.h"

#include <QString>
#include <mutex>
#include <optional>

namespace quill {

/// The revision gate of one translation client behind its lock. The lock is never held across a wait.
class CreditFigureGate {
public:
    /// Makes `identity` the active one; nothing without an identity (absent or empty).
    void activate(const std::optional<QString>& identity);
    /// Whether the figures of `response` may be shown for `identity`: always without an identity,
    /// otherwise as the gate decides for the reply's revision.
    [[nodiscard]] bool shouldApply(const HTTPResponse& response, const std::optional<QString>& identity,
                                   bool activateIdentity);
    /// The gate's answer for `response` and a known identity.
    [[nodiscard]] bool accepts(const HTTPResponse& response, const QString& identity, bool activateIdentity);

    /// A copy of the state, for tests and diagnostics.
    [[nodiscard]] CreditRevisionGateStore snapshot() const;

private:
    mutable std::mutex m_lock;
    CreditRevisionGateStore m_store;
};

} // namespace quill
