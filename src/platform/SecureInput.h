#pragma once

namespace quill {

/// The desktop's secure-input state: while a password field holds the keyboard, typed keys are private.
class SecureInput {
public:
    virtual ~SecureInput() = default;
    [[nodiscard]] virtual bool isSecureEventInputEnabled() const = 0;
};

} // namespace quill
