#include "ui/onboarding/OnboardingWindow.h"

#include "input/KeyboardInputSourceMonitor.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/RoundedWindowShape.h"
#include "ui/kit/ScaleFadeEffect.h"
#include "ui/kit/Theme.h"
#include "ui/onboarding/OnboardingMetrics.h"
#include "ui/onboarding/PermissionOnboardingView.h"
#include "ui/tutorial/FirstRunTutorialModel.h"
#include "ui/tutorial/FirstRunTutorialView.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace quill {

namespace m = onboarding_metrics;

OnboardingWindow::OnboardingWindow(std::unique_ptr<PermissionOnboardingModel> model, Clock& clock,
                                   Logger& logger, InputSources* inputSources, QWidget* parent)
    // Frameless: a window manager's frame would add close, minimise and maximise buttons, and this
    // window offers none (only completion closes it); it moves by its background.
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_model(std::move(model))
    , m_clock(clock)
    , m_logger(logger)
    , m_inputSources(inputSources)
    , m_tutorialFade(clock) {
    setWindowTitle(QStringLiteral("权限设置"));
    // Larger with a larger desktop font, so that the texts keep their room.
    setFixedSize(fonts::scaled(m::kWindowWidth), fonts::scaled(m::kWindowHeight));
    RoundedWindowShape::apply(*this, m::kWindowCornerRadius);
    m_permissionView = new PermissionOnboardingView(*m_model, clock, this);
    connect(m_model.get(), &PermissionOnboardingModel::changed, this, &OnboardingWindow::showTutorialIfAsked);
}

OnboardingWindow::~OnboardingWindow() {
    delete m_tutorialView; // before the model it paints
    m_tutorialView = nullptr;
    m_model->disappear();
}

void OnboardingWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_model->isPolling() && !m_model->showsTutorial()) {
        m_model->appear();
    }
}

void OnboardingWindow::closeEvent(QCloseEvent* event) {
    // No close control: only completion closes the window. Closing it during the tutorial (its close
    // button, Alt+F4) skips the tutorial, which completes the onboarding.
    if (!m_closing) {
        event->ignore();
        if (m_tutorialModel) {
            // On the next turn: completion closes this window, which must not happen inside its close.
            QTimer::singleShot(0, this, [this] {
                if (m_tutorialModel) {
                    m_tutorialModel->finishTutorial();
                }
            });
        }
        return;
    }
    QWidget::closeEvent(event);
}

void OnboardingWindow::paintEvent(QPaintEvent*) {
    // Under the contents, which leave its edges and go partly clear while they swap.
    QPainter painter(this);
    painter.fillRect(rect(), theme::resolve(m::kBackground));
}

void OnboardingWindow::mousePressEvent(QMouseEvent* event) {
    // Movable by dragging its background.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
    }
    QWidget::mousePressEvent(event);
}

void OnboardingWindow::showTutorialIfAsked() {
    if (!m_model->showsTutorial() || m_tutorialView || !m_model->tutorial()) {
        return;
    }
    const FirstRunTutorialDependencies& tutorial = *m_model->tutorial();
    if (m_inputSources) {
        m_monitor = std::make_unique<KeyboardInputSourceMonitor>(m_clock, *m_inputSources);
    }
    PermissionOnboardingModel* model = m_model.get();
    m_tutorialModel = std::make_unique<FirstRunTutorialModel>(
        FirstRunTutorialModel::Dependencies{m_clock,
                                            m_logger,
                                            tutorial.translator,
                                            tutorial.prepareTranslation,
                                            [model] { model->complete(); },
                                            {}});
    m_tutorialView = new FirstRunTutorialView(*m_tutorialModel, m_monitor.get(), m_clock, this);
    setWindowTitle(QStringLiteral("Quillorane 新手引导"));
    if (MotionPreferences::shared().reduceMotion()) {
        m_permissionView->hide();
    } else {
        // The permission content shrinks a little about the centre as it fades out, and the tutorial
        // grows into place as it fades in.
        auto* leaving = new ScaleFadeEffect(m_permissionView);
        auto* coming = new ScaleFadeEffect(m_tutorialView);
        m_permissionView->setGraphicsEffect(leaving);
        m_tutorialView->setGraphicsEffect(coming);
        const auto frame = [leaving, coming](double progress) {
            const double shrink = 1.0 - m::kTutorialSwapScale;
            leaving->setScaleAndOpacity(1.0 - shrink * progress, 1.0 - progress);
            coming->setScaleAndOpacity(m::kTutorialSwapScale + shrink * progress, progress);
        };
        frame(0.0);
        m_tutorialFade.setOnFrame(frame);
        m_tutorialFade.animateTo(1.0, m::kTutorialSwapSeconds, motion::kStandardCurve, [this] {
            m_tutorialFade.setOnFrame({});
            m_permissionView->hide();
            m_permissionView->setGraphicsEffect(nullptr);
            m_tutorialView->setGraphicsEffect(nullptr);
        });
    }
    m_tutorialView->show();
    if (!m_monitor) {
        m_tutorialModel->appear(false);
    }
}

} // namespace quill
