#pragma once

#include "platform/SecureInput.h"

namespace quill::sim {

/// The simulated secure-input flag, set by tests (a password field holding the keyboard).
class SimSecureInput final : public SecureInput {
public:
    [[nodiscard]] bool isSecureEventInputEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    bool m_enabled = false;
};

} // namespace quill::sim
