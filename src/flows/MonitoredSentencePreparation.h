#pragma once

#include "flows/SentenceCommandServices.h"
#include "input/AXProcessGeneration.h"
#include "input/CurrentSentenceTarget.h"
#include "input/FocusedElementIdentity.h"
#include "input/FocusedTextProbeSnapshot.h"
#include "input/SentenceCommandToken.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <stop_token>

namespace quill {

class SentenceProcessor;

/// For a typed sentence whose field could not be read (or in which the gesture's spaces never settled):
/// makes the frontmost application's accessibility tree reachable, reads the field twice and processes
/// it as read when it steadily shows the typed sentence; otherwise processes the typed sentence itself,
/// or refuses. Main thread.
class MonitoredSentencePreparation {
public:
    static constexpr auto kReadPause = std::chrono::milliseconds(80);
    static constexpr double kAdaptationToastSeconds = 30;
    /// How long a field still drawing the last typed keys is read again (a field's late echo).
    static constexpr auto kLateEchoWait = std::chrono::milliseconds(500);
    static constexpr double kFocusTakesNoTextToastSeconds = 2.5;
    /// Long enough to read the step.
    static constexpr double kAccessibilityOffToastSeconds = 8;

    MonitoredSentencePreparation(const SentenceCommandServices& services, SentenceProcessor& processor);

    [[nodiscard]] QCoro::Task<void> prepareAndProcessMonitoredSentence(CurrentSentenceTarget target,
                                                                       SentenceCommandToken token,
                                                                       std::stop_token stop);

    /// Whether `after` is `before` with only characters at the caret added that end the typed sentence
    /// or are spaces: the same element, no selection, the text around unchanged.
    [[nodiscard]] static bool showsLateTypedKeys(const FocusedTextProbeSnapshot& before,
                                                 const FocusedTextProbeSnapshot& after,
                                                 const CurrentSentenceTarget& typed);

private:
    /// Not cancelled, the same application instance in front, and the gesture's input session current.
    [[nodiscard]] bool mayContinue(const AXProcessGeneration& generation, const SentenceCommandToken& token,
                                   const std::stop_token& stop) const;
    [[nodiscard]] bool leaseIsCurrent(const SentenceCommandToken& token) const;
    /// Where keys typed blind must not go (`AccessibilityReader::blindKeysRefusal`): says so and answers
    /// true, nothing is typed there.
    [[nodiscard]] bool refusesBlindKeys(const SentenceCommandToken& token, bool focusIdentified);
    /// Where the application's accessibility is off (it publishes nothing below its windows and no switch
    /// of ours turned it on), tells the user the step that turns it on and answers true.
    [[nodiscard]] bool refusesAccessibilityOff(const SentenceCommandToken& token);
    [[nodiscard]] QCoro::Task<void> processTyped(CurrentSentenceTarget target, SentenceCommandToken token,
                                                 std::shared_ptr<const FocusedElementIdentity> identity,
                                                 QString evidence, std::stop_token stop);

    SentenceCommandServices m_services;
    SentenceProcessor& m_processor;
};

} // namespace quill
