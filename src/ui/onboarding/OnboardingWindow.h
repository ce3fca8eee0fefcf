#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"
#include "ui/onboarding/PermissionOnboardingModel.h"

#include <QWidget>
#include <memory>

namespace quill {

class FirstRunTutorialModel;
class FirstRunTutorialView;
class InputSources;
class KeyboardInputSourceMonitor;
class Logger;
class PermissionOnboardingView;

/// One show of the onboarding window: 400 × 360, titled "权限设置", no close, minimise or resize
/// control. Holds the permission content and, once the model hands over, the tutorial in its place.
class OnboardingWindow final : public QWidget {
    Q_OBJECT
public:
    /// `inputSources` may be null (no layout monitor; the tutorial then waits at the gate).
    OnboardingWindow(std::unique_ptr<PermissionOnboardingModel> model, Clock& clock, Logger& logger,
                     InputSources* inputSources, QWidget* parent = nullptr);
    ~OnboardingWindow() override;

    [[nodiscard]] PermissionOnboardingModel& model() const { return *m_model; }
    [[nodiscard]] PermissionOnboardingView* permissionView() const { return m_permissionView; }
    /// Null until the tutorial is shown.
    [[nodiscard]] FirstRunTutorialView* tutorialView() const { return m_tutorialView; }
    [[nodiscard]] FirstRunTutorialModel* tutorialModel() const { return m_tutorialModel.get(); }
    /// 0 the permission content … 1 the tutorial, along the hand-over.
    [[nodiscard]] const ClockAnimation& tutorialSwap() const { return m_tutorialFade; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showTutorialIfAsked();

    std::unique_ptr<PermissionOnboardingModel> m_model;
    Clock& m_clock;
    Logger& m_logger;
    InputSources* m_inputSources;
    PermissionOnboardingView* m_permissionView;
    std::unique_ptr<KeyboardInputSourceMonitor> m_monitor;
    std::unique_ptr<FirstRunTutorialModel> m_tutorialModel;
    FirstRunTutorialView* m_tutorialView = nullptr;
    ClockAnimation m_tutorialFade;
    bool m_closing = false;

    friend class PermissionOnboardingWindowController;
};

} // namespace quill
