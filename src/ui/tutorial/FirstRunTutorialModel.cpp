/*
 * Drives the tutorial from the input-source gate through practice and translation to success.
 * `appear` and `englishLayoutChanged` choose between gate and practice; `startTranslation` then
 * spawns `runTranslation`, which shows the loading dots, prepares, translates, plays the
 * replacement and settles the delivery. Views learn of new state through `changed()`. Only one
 * attempt runs at a time, guarded by `m_translationTask`. The model may be destroyed while the
 * coroutine waits, so the coroutine checks `m_alive` after a wait before it touches a member.
 */
#include "ui/tutorial/FirstRunTutorialModel.h"

#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "input/CurrentSentenceTarget.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/tutorial/FirstRunTutorialContent.h"

namespace quill {

namespace {

const QString& sentence() {
    return FirstRunTutorialContent::kPracticeSentence;
}

} // namespace

FirstRunTutorialModel::FirstRunTutorialModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_displayedText(sentence()) {}

// The flag is cleared before the cancel, so a coroutine that resumes because of the cancel already
// sees the model as gone.
FirstRunTutorialModel::~FirstRunTutorialModel() {
    *m_alive = false;
    m_translationTask.cancel();
}

QString FirstRunTutorialModel::badgeText(const QString& latinLayout) const {
    return m_stage == FirstRunTutorialStage::inputSource ? QStringLiteral("权限已开启") : latinLayout;
}

QString FirstRunTutorialModel::practiceTitle() const {
    return m_stage == FirstRunTutorialStage::success ? QStringLiteral("就是这样")
                                                     : QStringLiteral("试试双击空格");
}

bool FirstRunTutorialModel::reduceMotion() const {
    return m_deps.reduceMotion ? m_deps.reduceMotion() : MotionPreferences::shared().reduceMotion();
}

void FirstRunTutorialModel::setStage(FirstRunTutorialStage stage) {
    m_stage = stage;
}

void FirstRunTutorialModel::appear(bool isEnglishKeyboardLayout) {
    m_isEnglish = isEnglishKeyboardLayout;
    routeCurrentInputSource(true);
}

// Leaving the English layout leads back to the gate only from the gate itself or from practice. A
// running translation and the success stage carry on.
void FirstRunTutorialModel::englishLayoutChanged(bool isEnglishKeyboardLayout) {
    if (isEnglishKeyboardLayout == m_isEnglish || m_hasFinished) {
        return;
    }
    m_isEnglish = isEnglishKeyboardLayout;
    if (m_isEnglish) {
        routeCurrentInputSource(false);
    } else if (m_stage == FirstRunTutorialStage::inputSource || m_stage == FirstRunTutorialStage::practice) {
        resetForInputSourceGate();
    }
}

// `m_translationTask` is cancelled but not cleared here; the coroutine clears it through `end()`
// once it notices the stop.
void FirstRunTutorialModel::disappear() {
    m_translationTask.cancel();
    m_inputSourceTransition.reset();
    m_inputSourceHint.reset();
    Q_EMIT monitoringEnded();
}

void FirstRunTutorialModel::routeCurrentInputSource(bool initial) {
    if (!m_isEnglish) {
        resetForInputSourceGate();
        return;
    }
    // On first appearance with an English layout the gate is skipped, without the ready state or
    // its delay.
    if (initial) {
        m_inputSourceHint.reset();
        setStage(FirstRunTutorialStage::practice);
        m_inputSourceReady = true;
        Q_EMIT changed();
        return;
    }
    // Only a gate still waiting for the layout moves on. Once it is ready the move is already
    // scheduled, and in later stages there is no gate to leave.
    if (m_stage != FirstRunTutorialStage::inputSource || m_inputSourceReady) {
        return;
    }
    m_inputSourceHint.reset();
    // Ready is announced first and the stage follows after the delay, so the gate can show that it
    // was passed before practice replaces it.
    m_inputSourceReady = true;
    Q_EMIT changed();
    m_inputSourceTransition = m_deps.clock.schedule(reduceMotion() ? kGateMoveReduced : kGateMove, [this] {
        m_inputSourceTransition.reset();
        if (m_isEnglish) {
            setStage(FirstRunTutorialStage::practice);
            Q_EMIT changed();
        }
    });
}

void FirstRunTutorialModel::resetForInputSourceGate() {
    // A move to practice may still be pending from a short switch to English. It is dropped first,
    // or it could fire after the gate has come back.
    m_inputSourceTransition.reset();
    setStage(FirstRunTutorialStage::inputSource);
    m_inputSourceReady = false;
    m_showsInputSourceHint = false;
    m_displayedText = sentence();
    m_errorMessage.clear();
    scheduleInputSourceHint();
    Q_EMIT changed();
}

void FirstRunTutorialModel::scheduleInputSourceHint() {
    m_inputSourceHint = m_deps.clock.schedule(kHintDelay, [this] {
        m_inputSourceHint.reset();
        // Checked again when the delay ends, since the stage or the layout may have changed
        // meanwhile.
        if (m_stage == FirstRunTutorialStage::inputSource && !m_isEnglish) {
            m_showsInputSourceHint = true;
            Q_EMIT changed();
        }
    });
}

void FirstRunTutorialModel::fieldEdited(const QString& text) {
    // An edit made while gestures are not allowed is dropped, yet `changed()` still goes out, with
    // `m_displayedText` as it was.
    if (allowsGesture()) {
        m_displayedText = text;
    }
    Q_EMIT changed();
}

void FirstRunTutorialModel::spacePressed() {
    // A counter rather than a flag, so that two presses in quick succession still give two
    // different values.
    ++m_keyPressPulse;
    Q_EMIT changed();
}

void FirstRunTutorialModel::spaceRefused(SpaceRefusal why) {
    if (!allowsGesture()) {
        return;
    }
    const bool caret = why == SpaceRefusal::caretNotAtEnd;
    const QString message = caret ? QStringLiteral("先把光标移到句子末尾，再连按两次空格")
                                  : QStringLiteral("句子改动了，改回原句后再连按两次空格");
    // The same refusal again neither logs nor signals; only a switch to the other reason, or a
    // message cleared in between, does.
    if (message == m_errorMessage) {
        return;
    }
    m_deps.logger.write(LogLevel::Info, QStringLiteral("first-run tutorial space press refused"),
                        {{QStringLiteral("reason"),
                          caret ? QStringLiteral("caret_not_at_end") : QStringLiteral("text_changed")}});
    m_errorMessage = message;
    Q_EMIT changed();
}

void FirstRunTutorialModel::spaceKeyClicked(int clickCount) {
    if (m_stage != FirstRunTutorialStage::practice) {
        return;
    }
    // Every click raises the pulse, and only a count of 2 starts the translation. The counts 1 and
    // 2 of a double click thus pulse twice and start once.
    spacePressed();
    if (clickCount == 2) {
        startTranslation();
    }
}

void FirstRunTutorialModel::startTranslation() {
    // The task stays valid until `end()` clears it. After a failure the stage is practice again
    // slightly earlier, and this check refuses a new attempt in that gap.
    if (m_hasFinished || m_stage != FirstRunTutorialStage::practice || m_translationTask.isValid()) {
        return;
    }
    m_errorMessage.clear();
    setStage(FirstRunTutorialStage::translating);
    Q_EMIT changed();
    m_translationTask =
        TaskHandle<void>::spawn([this](std::stop_token stop) { return runTranslation(std::move(stop)); });
}

void FirstRunTutorialModel::restoreAfterFailure(const QString& message) {
    m_displayedText = sentence();
    m_errorMessage = message;
    setStage(FirstRunTutorialStage::practice);
    Q_EMIT changed();
}

QCoro::Task<void> FirstRunTutorialModel::cancelDelivery(TranslationOutput output) {
    // Its own task: cancelling the attempt must not cut the settlement short.
    std::shared_ptr<FirstRunTutorialTranslating> translator = m_deps.translator;
    // The task holds its own share of the translator and its own output, so the settlement needs
    // nothing from the model.
    const auto settlement = TaskHandle<void>::spawn(
        [translator, output = std::move(output)](std::stop_token) -> QCoro::Task<void> {
            return translator->cancelFirstRunTutorialDelivery(output);
        });
    co_await settlement;
}

// Runs one attempt. While the model lives, an output's delivery is cancelled when a stop arrives
// before success, when the answer is refused or when the display does not match; it is confirmed
// only once the whole answer is shown.
QCoro::Task<void> FirstRunTutorialModel::runTranslation(std::stop_token stop) {
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<FirstRunTutorialTranslating> translator = m_deps.translator;
    // Both tests are needed: the destructor sets the flag to false while the pointer still exists,
    // and afterwards the pointer itself expires.
    const auto isGone = [&alive] { return alive.expired() || !*alive.lock(); };
    // Writes members, so it may run only after `isGone()` has returned false. Clearing the task is
    // what allows the next attempt.
    auto end = [this] {
        m_translationTask = {};
        Q_EMIT changed();
    };

    m_displayedText = sentence() + QStringLiteral(" .");
    Q_EMIT changed();
    const bool slept = co_await sleepFor(m_deps.clock, kLoadingStep, stop);
    if (isGone()) {
        co_return;
    }
    if (!slept || stop.stop_requested()) {
        end();
        co_return;
    }
    m_displayedText = sentence() + QStringLiteral(" ..");
    Q_EMIT changed();

    auto preparing = m_deps.prepareTranslation();
    const FirstRunTutorialPreparation preparation = co_await std::move(preparing);
    if (isGone()) {
        co_return;
    }
    // Tested before the stop, so a failed preparation brings the practice sentence and its message
    // back even when a stop was requested.
    if (!preparation.isReady()) {
        restoreAfterFailure(preparation.message);
        end();
        co_return;
    }
    if (stop.stop_requested()) {
        end();
        co_return;
    }

    // The constant sentence is sent, not `m_displayedText`, which ends in the loading dots by now.
    auto translating = translator->translateFirstRunTutorial(sentence());
    const FirstRunTutorialTranslating::Outcome outcome = co_await std::move(translating);
    // An output that arrives too late must still be settled. With the model gone, only the local
    // share of the translator can be used; otherwise `cancelDelivery` does it in a task that the
    // stop does not reach.
    if (isGone() || stop.stop_requested()) {
        if (outcome.ok()) {
            auto cancelling = isGone() ? translator->cancelFirstRunTutorialDelivery(outcome.value())
                                       : cancelDelivery(outcome.value());
            co_await std::move(cancelling);
        }
        if (!isGone()) {
            end();
        }
        co_return;
    }
    if (!outcome.ok()) {
        const TranslationError error = outcome.error();
        // The log gets the reason code, while the full message goes to the user just below.
        m_deps.logger.write(LogLevel::Warn, QStringLiteral("first-run tutorial translation failed"),
                            {{QStringLiteral("phase"), QStringLiteral("translation")},
                             {QStringLiteral("reason"), FirstRunTutorialContent::failureReason(error)}},
                            true);
        restoreAfterFailure(error.message);
        end();
        co_return;
    }

    const TranslationOutput output = outcome.value();
    const QString trimmed = text::trimmed(output.text);
    // A translation can succeed and still leave pinyin in its answer. Its delivery is then
    // cancelled before the retry message appears.
    if (!FirstRunTutorialContent::acceptsSuccessfulOutput(trimmed)) {
        co_await cancelDelivery(output);
        if (isGone()) {
            co_return;
        }
        restoreAfterFailure(QStringLiteral("这次没有得到可靠结果，再试一次"));
        end();
        co_return;
    }

    const bool shown = co_await animateReplacement(trimmed, stop);
    if (isGone()) {
        co_return;
    }
    if (!shown || stop.stop_requested()) {
        co_await cancelDelivery(output);
        if (!isGone()) {
            end();
        }
        co_return;
    }
    // The field must now hold exactly the answer and one space. Anything else counts as not shown,
    // so the delivery is cancelled and the sentence restored.
    if (m_displayedText != trimmed + QLatin1Char(' ')) {
        co_await cancelDelivery(output);
        if (isGone()) {
            co_return;
        }
        restoreAfterFailure(QStringLiteral("显示没有完成，再试一次"));
        end();
        co_return;
    }

    // The confirmation below is not awaited, so the success pause does not wait for it. A stop
    // during that pause skips `finishTutorial` but no longer cancels the delivery.
    setStage(FirstRunTutorialStage::success);
    Q_EMIT changed();
    (void)TaskHandle<void>::spawn([translator, output](std::stop_token) -> QCoro::Task<void> {
        return translator->confirmDelivery(output);
    });
    const bool paused =
        co_await sleepFor(m_deps.clock, reduceMotion() ? kSuccessPauseReduced : kSuccessPause, stop);
    if (isGone()) {
        co_return;
    }
    if (paused && !stop.stop_requested()) {
        // This also cancels the task that is running here, so the stop token is not consulted
        // again after it.
        finishTutorial();
        // Completion may close the window and with it this model.
        if (isGone()) {
            co_return;
        }
    }
    end();
}

// Turns the displayed sentence into the answer, one grapheme at a time. It returns false when
// stopped or when the model is gone, so the caller has to check which before using a member.
QCoro::Task<bool> FirstRunTutorialModel::animateReplacement(QString replacement, std::stop_token stop) {
    const std::weak_ptr<bool> alive = m_alive;
    const auto cancelled = [&] { return alive.expired() || !*alive.lock() || stop.stop_requested(); };

    CurrentSentenceTarget target;
    target.text = sentence();
    target.replacementRange = AXRange{0, sentence().size()};
    // The extra one is the space typed by the first press: the sentence has 38 graphemes, and with
    // that space 39, the same as `baseline`.
    target.replacementCharacterCount = static_cast<int>(text::graphemeCount(sentence())) + 1;
    const CurrentSentenceTarget::SuffixReplacement edit = target.suffixReplacement(replacement, 0);
    const QString baseline = sentence() + QLatin1Char(' ');
    const QStringList typed = text::graphemes(edit.text);

    // Builds the final text in one step from `baseline` rather than from the displayed text, which
    // drops the loading dots as well.
    if (reduceMotion()) {
        const qsizetype count = text::graphemeCount(baseline);
        m_displayedText = text::dropLastGraphemes(baseline, std::min<qsizetype>(count, edit.deleteCount));
        for (const QString& piece : typed) {
            m_displayedText += piece;
        }
        Q_EMIT changed();
        co_return true;
    }

    const qsizetype baselineCount = text::graphemeCount(baseline);
    // Removes the loading dots first. The text ending in " .." has 41 graphemes, so two steps
    // bring it to the 39 of `baseline`, from which `deleteCount` is then taken.
    while (text::graphemeCount(m_displayedText) > baselineCount) {
        m_displayedText = text::dropLastGraphemes(m_displayedText, 1);
        Q_EMIT changed();
        co_await sleepFor(m_deps.clock, kDeleteStep, stop);
        if (cancelled()) {
            co_return false;
        }
    }
    for (int i = 0; i < edit.deleteCount; ++i) {
        // Ends the deletion early if the count exceeds what is left.
        if (m_displayedText.isEmpty()) {
            break;
        }
        m_displayedText = text::dropLastGraphemes(m_displayedText, 1);
        Q_EMIT changed();
        co_await sleepFor(m_deps.clock, kDeleteStep, stop);
        if (cancelled()) {
            co_return false;
        }
    }
    for (const QString& piece : typed) {
        m_displayedText += piece;
        Q_EMIT changed();
        // The setting is read again for each piece, so turning reduced motion on halfway puts the
        // rest in without waits.
        if (!reduceMotion()) {
            co_await sleepFor(m_deps.clock, kTypeStep, stop);
            if (cancelled()) {
                co_return false;
            }
        }
    }
    co_return true;
}

void FirstRunTutorialModel::finishTutorial() {
    if (m_hasFinished) {
        return;
    }
    // Set before the signals and the callback, so a call back into this method returns at once.
    // `onComplete` comes last because it may destroy the model, and no member is used after it.
    m_hasFinished = true;
    m_translationTask.cancel();
    m_inputSourceTransition.reset();
    m_inputSourceHint.reset();
    Q_EMIT monitoringEnded();
    Q_EMIT changed();
    if (m_deps.onComplete) {
        m_deps.onComplete();
    }
}

} // namespace quill
