#pragma once

#include "core/async/Clock.h"
#include "ui/onboarding/AccessibilityOnboardingState.h"

#include <QAbstractButton>

namespace quill {

class PressFeedback;

/// The onboarding's one primary button: symbol and text by state, a spinner-like label while the
/// application relaunches; pointing hand on hover; answers Return.
class OnboardingPrimaryButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit OnboardingPrimaryButton(Clock& clock, QWidget* parent = nullptr);

    void setState(AccessibilityOnboardingState state, bool relaunching);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccessibilityOnboardingState m_state = AccessibilityOnboardingState::needsAuthorization;
    bool m_relaunching = false;
    PressFeedback* m_feedback; // owned by this widget
};

} // namespace quill
