#pragma once

#include "platform/SecureInput.h"

namespace quill::sim {

/// The simulated secure-input flag, set by tests (a password field holding the keyboard).
class SimSecureInput final : public SecureInput {
public:
    [[nodiscard]] bool isSecureEventInputEnabled() const override {
        m_queries += 1;
        return m_enabled;
    }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    /// How often the flag was asked (a round trip to the server on X11).
    [[nodiscard]] int queries() const { return m_queries; }

private:
    bool m_enabled = false;
    mutable int m_queries = 0;
};

} // namespace quill::sim
