#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"
#include "ui/onboarding/AccessibilityOnboardingState.h"

#include <QWidget>

namespace quill {

/// The Accessibility permission at a glance: an icon tile, the permission's name, a coloured status
/// with a dot and the desktop's step; a dashed green outline draws itself around the card when the
/// permission is verified, an amber border shows when a relaunch is needed. No actions of its own.
class AccessibilityPermissionCard final : public QWidget {
    Q_OBJECT
public:
    explicit AccessibilityPermissionCard(Clock& clock, QWidget* parent = nullptr);

    void setState(AccessibilityOnboardingState state);
    [[nodiscard]] AccessibilityOnboardingState state() const { return m_state; }
    /// How much of the success outline is drawn, 0 to 1.
    [[nodiscard]] double outlineProgress() const { return m_outline.value(); }
    [[nodiscard]] QString statusText() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccessibilityOnboardingState m_state = AccessibilityOnboardingState::needsAuthorization;
    ClockAnimation m_outline;
};

} // namespace quill
