#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "ui/tutorial/FirstRunTutorialPreparation.h"
#include "ui/tutorial/FirstRunTutorialStage.h"
#include "ui/tutorial/FirstRunTutorialTranslating.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

namespace quill {

class Logger;

/// The state and steps of the first-run tutorial: the input-source gate, the practice of the double
/// space, the real translation of the practice sentence with its typed-in answer, and success. The view
/// feeds it the keyboard layout and the gestures and paints what it publishes. Main thread.
class FirstRunTutorialModel final : public QObject {
    Q_OBJECT
public:
    using PrepareTranslation = std::function<QCoro::Task<FirstRunTutorialPreparation>()>;

    struct Dependencies {
        Clock& clock;
        Logger& logger;
        std::shared_ptr<FirstRunTutorialTranslating> translator;
        PrepareTranslation prepareTranslation;
        /// Called at most once, after success or skip.
        std::function<void()> onComplete;
        /// Read whenever an animation or pause starts; null reads the desktop setting.
        std::function<bool()> reduceMotion;
    };

    // Timings of the steps, in the order they happen.
    static constexpr Nanoseconds kHintDelay = std::chrono::seconds(5);
    static constexpr Nanoseconds kGateMove = std::chrono::milliseconds(680);
    static constexpr Nanoseconds kGateMoveReduced = std::chrono::milliseconds(50);
    static constexpr Nanoseconds kLoadingStep = std::chrono::milliseconds(150);
    static constexpr Nanoseconds kDeleteStep = std::chrono::milliseconds(24);
    static constexpr Nanoseconds kTypeStep = std::chrono::milliseconds(34);
    static constexpr Nanoseconds kSuccessPause = std::chrono::milliseconds(1800);
    static constexpr Nanoseconds kSuccessPauseReduced = std::chrono::milliseconds(800);

    explicit FirstRunTutorialModel(Dependencies dependencies, QObject* parent = nullptr);
    ~FirstRunTutorialModel() override;

    [[nodiscard]] FirstRunTutorialStage stage() const { return m_stage; }
    [[nodiscard]] bool inputSourceReady() const { return m_inputSourceReady; }
    [[nodiscard]] bool showsInputSourceHint() const { return m_showsInputSourceHint; }
    [[nodiscard]] const QString& displayedText() const { return m_displayedText; }
    [[nodiscard]] int keyPressPulse() const { return m_keyPressPulse; }
    [[nodiscard]] const QString& errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool hasFinished() const { return m_hasFinished; }
    [[nodiscard]] bool isTranslating() const { return m_translationTask.isValid(); }
    /// The header badge: "权限已开启" at the gate, then the English layout's name (`latinLayout`).
    [[nodiscard]] QString badgeText(const QString& latinLayout) const;
    /// The title of the practice content.
    [[nodiscard]] QString practiceTitle() const;
    /// The double space is wanted in the practice field.
    [[nodiscard]] bool allowsGesture() const { return m_stage == FirstRunTutorialStage::practice; }

    /// The view came on screen with the layout as it is now.
    void appear(bool isEnglishKeyboardLayout);
    /// The layout changed (duplicates are ignored).
    void englishLayoutChanged(bool isEnglishKeyboardLayout);
    /// The view left the screen: pending work stops, nothing completes.
    void disappear();

    /// The user's own edit of the practice field; kept only while the double space is wanted.
    void fieldEdited(const QString& text);
    /// A counted space press in the practice field.
    void spacePressed();
    /// Why a space press in the practice field could not count towards the double space.
    enum class SpaceRefusal { caretNotAtEnd, sentenceChanged };
    /// A space press the double space could not take: the message line says why, once per reason.
    void spaceRefused(SpaceRefusal why);
    /// The double space in the practice field.
    void startTranslation();
    /// A click on the on-screen space key; `clickCount` 2 stands for the double space.
    void spaceKeyClicked(int clickCount);
    /// "跳过", and the end of the success pause.
    void finishTutorial();

Q_SIGNALS:
    void changed();
    /// The layout need not be watched any longer.
    void monitoringEnded();

private:
    void routeCurrentInputSource(bool initial);
    void resetForInputSourceGate();
    void scheduleInputSourceHint();
    void restoreAfterFailure(const QString& message);
    void setStage(FirstRunTutorialStage stage);
    [[nodiscard]] bool reduceMotion() const;
    [[nodiscard]] QCoro::Task<void> runTranslation(std::stop_token stop);
    /// Types the answer into the field as the sentence command would; false when cancelled.
    [[nodiscard]] QCoro::Task<bool> animateReplacement(QString text, std::stop_token stop);
    [[nodiscard]] QCoro::Task<void> cancelDelivery(TranslationOutput output);

    Dependencies m_deps;
    bool m_isEnglish = false;
    FirstRunTutorialStage m_stage = FirstRunTutorialStage::inputSource;
    bool m_inputSourceReady = false;
    bool m_showsInputSourceHint = false;
    QString m_displayedText;
    int m_keyPressPulse = 0;
    QString m_errorMessage;
    bool m_hasFinished = false;
    TaskHandle<void> m_translationTask;
    std::unique_ptr<TimerHandle> m_inputSourceTransition;
    std::unique_ptr<TimerHandle> m_inputSourceHint;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quill
