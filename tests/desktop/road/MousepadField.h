#pragma once

#include "../atspi/DesktopTarget.h"

#include <memory>

namespace quill::atspi {
class AccessibilityStatus;
class AtspiAccessibility;
} // namespace quill::atspi

namespace quill::testing {

/// Mousepad (Xfce's GTK 3 editor) with a new empty document. It reports nothing of its own: its text
/// and focus are read through accessibility, which a GTK text view updates with each edit.
class MousepadField final : public ProgramWindow {
public:
    MousepadField();
    ~MousepadField() override;

    [[nodiscard]] static bool installed();
    /// {"editor","focus"}: the focused text view's text; empty while none has the focus.
    [[nodiscard]] QJsonObject dump() const override;

private:
    std::unique_ptr<atspi::AccessibilityStatus> m_status;
    std::unique_ptr<atspi::AtspiAccessibility> m_accessibility;
};

} // namespace quill::testing
