/*
 * Runs coroutines on the clock that rewrite one word's text in a shared State, which then notifies
 * the owner. update() compares the new English and mark with the stored ones and starts or ends
 * the loading cycle or the morph. The tasks hold the State by shared pointer, so it stays valid
 * even after the word is destroyed. Cancellation takes effect where a task checks its stop token,
 * and such a check stands before each write to the text.
 */
#include "ui/capture/CaptureWordAnimation.h"

#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "replacement/SyntheticTextTimingPolicy.h"
#include "ui/capture/CaptureOverlayMetrics.h"

namespace quill {

namespace m = capture_overlay_metrics;

namespace {

using State = CaptureWordAnimation::State;

// Shows the base, appends the mark's characters one by one, holds, takes them off and rests, until
// stopped. With three characters a round waits append, append, hold, remove, remove, rest. Removal
// counts graphemes, so the base comes back whole only if each character is one grapheme of its
// own.
QCoro::Task<void> cycleLoading(std::shared_ptr<State> state, Clock& clock, QString base,
                               InlineLoadingArtifact artifact, std::stop_token stop) {
    if (stop.stop_requested()) {
        co_return;
    }
    state->show(base);
    const auto count = artifact.characters.size();
    while (!stop.stop_requested()) {
        for (qsizetype i = 0; i < count; ++i) {
            if (stop.stop_requested()) {
                co_return;
            }
            state->show(state->shown + artifact.characters.at(i));
            if (i + 1 < count) {
                auto waiting = sleepFor(clock, m::kLoadingAppendInterval, stop);
                [[maybe_unused]] const bool waited = co_await waiting;
            }
        }
        if (stop.stop_requested()) {
            co_return;
        }
        {
            auto waiting = sleepFor(clock, m::kLoadingHold, stop);
            [[maybe_unused]] const bool waited = co_await waiting;
        }
        for (qsizetype i = 0; i < count; ++i) {
            if (stop.stop_requested()) {
                co_return;
            }
            state->show(text::dropLastGraphemes(state->shown, 1));
            auto waiting = sleepFor(
                clock, i + 1 < count ? Nanoseconds(m::kLoadingRemoveInterval) : Nanoseconds(m::kLoadingRest),
                stop);
            [[maybe_unused]] const bool waited = co_await waiting;
        }
        // An empty mark skips the removal loop and with it the rest, so the rest is waited here.
        if (count == 0) {
            auto waiting = sleepFor(clock, m::kLoadingRest, stop);
            [[maybe_unused]] const bool waited = co_await waiting;
        }
    }
}

// Drops one grapheme per step from its own copy of the shown text until nothing is left, pauses,
// then types the English. From "abc" to "xy" it shows ab, a, nothing, x, xy. An empty start goes
// straight to the pause.
QCoro::Task<void> morph(std::shared_ptr<State> state, Clock& clock, QString english, std::stop_token stop) {
    QString current = state->shown;
    const auto removals = text::graphemeCount(current);
    for (qsizetype k = 0; !current.isEmpty(); ++k) {
        if (stop.stop_requested()) {
            co_return;
        }
        current = text::dropLastGraphemes(current, 1);
        state->show(current);
        auto waiting = sleepFor(clock,
                                SyntheticTextTimingPolicy::bodyDeletionInterval(k, removals) +
                                    Nanoseconds(m::kMorphDeletionExtra),
                                stop);
        [[maybe_unused]] const bool waited = co_await waiting;
    }
    {
        auto waiting = sleepFor(clock, m::kMorphPause, stop);
        [[maybe_unused]] const bool waited = co_await waiting;
    }
    const QStringList characters = text::graphemes(english);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (stop.stop_requested()) {
            co_return;
        }
        current += characters.at(i);
        state->show(current);
        const Nanoseconds interval = SyntheticTextTimingPolicy::bodyTypingInterval(i, characters.size());
        if (interval > Nanoseconds::zero()) {
            auto waiting = sleepFor(clock, interval, stop);
            [[maybe_unused]] const bool waited = co_await waiting;
        }
    }
}

} // namespace

// `m_animatedEnglish` copies the member, not the moved-from parameter. A word that appears with
// its English thus counts it as already shown, and update() does not morph to it.
CaptureWordAnimation::CaptureWordAnimation(Clock& clock, QString raw, std::optional<QString> english,
                                           std::optional<InlineLoadingArtifact> loading,
                                           std::function<void()> onChanged)
    : m_clock(clock)
    , m_raw(std::move(raw))
    , m_english(std::move(english))
    , m_loading(std::move(loading))
    , m_animatedEnglish(m_english) {
    m_state->shown = restingText();
    if (m_loading) {
        startLoading(*m_loading);
    }
    // Set last, so no text shown while the constructor runs calls back into the owner.
    m_state->onChanged = std::move(onChanged);
}

// The callback is cleared first: a task that has yet to see its cancellation may still hold the
// State, but can no longer reach the owner through it.
CaptureWordAnimation::~CaptureWordAnimation() {
    m_state->onChanged = {};
    m_loadingTask.cancel();
    m_morphTask.cancel();
}

void CaptureWordAnimation::update(const std::optional<QString>& english,
                                  const std::optional<InlineLoadingArtifact>& loading) {
    const bool loadingChanged = loading != m_loading;
    const bool englishChanged = english != m_english;
    m_english = english;
    m_loading = loading;
    if (loadingChanged) {
        if (m_loading) {
            startLoading(*m_loading);
        } else {
            m_loadingTask.cancel();
            m_loadingTask = {};
            m_state->show(restingText()); // the English replaces the text at once, without the morph
        }
    }
    if (englishChanged && m_english && m_english != m_animatedEnglish) {
        // English that arrives while a mark stays is only noted as handled. When the mark later
        // goes, restingText() shows it and no morph follows.
        if (m_loading) {
            m_animatedEnglish = m_english;
        } else {
            startMorph(*m_english);
        }
    }
}

void CaptureWordAnimation::startLoading(const InlineLoadingArtifact& artifact) {
    m_loadingTask.cancel();
    m_loadingTask = TaskHandle<void>::spawn(
        [state = m_state, &clock = m_clock, base = restingText(), artifact](std::stop_token stop) {
            return cycleLoading(state, clock, base, artifact, std::move(stop));
        });
}

void CaptureWordAnimation::startMorph(const QString& english) {
    m_animatedEnglish = english;
    // isLoading() reads only the handle's validity, so the handle is emptied as well as cancelled.
    m_loadingTask.cancel();
    m_loadingTask = {};
    m_morphTask.cancel();
    m_morphTask = TaskHandle<void>::spawn([state = m_state, &clock = m_clock, english](std::stop_token stop) {
        return morph(state, clock, english, std::move(stop));
    });
}

} // namespace quill
