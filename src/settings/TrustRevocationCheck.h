#pragma once

#include "platform/AccessibilityTrust.h"

namespace quill {

/// Decides from successive readings when Accessibility is really gone. One "no" may be a glitch of the
/// bus and a reading that did not come says nothing: only `kConfirmingReadings` definite "no"s with no
/// "yes" between them count.
class TrustRevocationCheck {
public:
    static constexpr int kConfirmingReadings = 2;

    /// Takes one reading; true once the revocation is confirmed.
    [[nodiscard]] bool confirms(AccessibilityTrust reading) {
        switch (reading) {
        case AccessibilityTrust::granted:
            m_revokedReadings = 0;
            break;
        case AccessibilityTrust::revoked:
            ++m_revokedReadings;
            break;
        case AccessibilityTrust::unknown:
            break;
        }
        return m_revokedReadings >= kConfirmingReadings;
    }

private:
    int m_revokedReadings = 0;
};

} // namespace quill
