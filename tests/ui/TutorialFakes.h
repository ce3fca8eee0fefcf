/*
 * Stands in for the tutorial's translator in tests. Answers are queued in advance, and each
 * translation takes the oldest one and returns it after its delay on the virtual clock. At least
 * one answer must be queued before each translation, and the clock must outlive the translator.
 */
#pragma once

#include "core/async/Sleep.h"
#include "core/async/VirtualClock.h"
#include "ui/tutorial/FirstRunTutorialTranslating.h"

#include <QStringList>
#include <deque>

namespace quill::test {

/// A translator whose answers are scripted, each after a delay on the virtual clock; it records every
/// confirmation and cancellation.
class ScriptedTutorialTranslator final : public FirstRunTutorialTranslating {
public:
    explicit ScriptedTutorialTranslator(VirtualClock& clock)
        : m_clock(clock) {}

    void script(Outcome outcome, Nanoseconds delay = std::chrono::milliseconds(400)) {
        m_script.push_back({std::move(outcome), delay});
    }
    void scriptText(const QString& text, Nanoseconds delay = std::chrono::milliseconds(400)) {
        TranslationOutput output;
        output.text = text;
        // The number is the answer's place in the current queue, so the first of two waiting
        // answers gets settle-1 and the second settle-2.
        output.settlementIDs = {QStringLiteral("settle-%1").arg(m_script.size() + 1)};
        script(output, delay);
    }

    QCoro::Task<Outcome> translateFirstRunTutorial(QString text) override {
        requests.append(text);
        // Taken by value before the wait, so overlapping calls each keep their own answer.
        auto [outcome, delay] = m_script.front();
        m_script.pop_front();
        co_await sleepFor(m_clock, delay);
        co_return outcome;
    }
    QCoro::Task<void> confirmDelivery(TranslationOutput output) override {
        confirmed.append(output.text);
        co_return;
    }
    QCoro::Task<void> cancelFirstRunTutorialDelivery(TranslationOutput output) override {
        // A cancellation is recorded only once the clock has advanced 10 ms, a confirmation at
        // once.
        co_await sleepFor(m_clock, std::chrono::milliseconds(10));
        cancelled.append(output.text);
    }

    QStringList requests;
    QStringList confirmed;
    QStringList cancelled;

private:
    struct Step {
        Outcome outcome;
        Nanoseconds delay;
    };
    VirtualClock& m_clock;
    std::deque<Step> m_script;
};

} // namespace quill::test
