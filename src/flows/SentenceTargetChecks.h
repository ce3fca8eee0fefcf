#pragma once

#include "diagnostics/Logger.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"
#include "input/AccessibilityReader.h"
#include "replacement/ReplaceEngine.h"

#include <QString>
#include <memory>
#include <optional>

namespace quill {

/// The tests every step of a sentence command applies before it reads, types or erases: is the input
/// session still the gesture's, does the focus still belong to the request, does the field hold what
/// the command left in it. Stateless; the closures it hands out keep it alive. Main thread.
class SentenceTargetChecks : public std::enable_shared_from_this<SentenceTargetChecks> {
public:
    explicit SentenceTargetChecks(const SentenceCommandServices& services);

    /// The gesture's input session is the tap's current one.
    [[nodiscard]] bool leaseIsCurrent(const SentenceCommandRequest& request) const;
    /// The focus still belongs to the request (secure input, sensitive application, input session, then
    /// by delivery: the recorded element, or that very element still holding the text before the
    /// sentence).
    [[nodiscard]] bool focusMatches(const SentenceCommandRequest& request) const;
    /// Whether the focus has verifiably left the request's target: another application in front, the
    /// input session over, or a focus read naming something else. A read that cannot answer proves
    /// nothing (every key posted later is checked again on its own).
    [[nodiscard]] bool focusLeft(const SentenceCommandRequest& request) const;
    /// `focusLeft` with its third answer: `unknown` when the field's application answered no focus read
    /// (the focus may never have moved).
    [[nodiscard]] AccessibilityReader::FocusPlace focusPlace(const SentenceCommandRequest& request) const;
    /// Accessibility delivery only: with the session current, the very element of the read holds the
    /// sentence followed by exactly `following` up to the caret, with the text before it unchanged.
    [[nodiscard]] bool fieldHolds(const SentenceCommandRequest& request, const QString& following) const;
    /// Accessibility delivery only: the very element of the read holds exactly `owned` from the sentence's
    /// start to the caret, with the text before it unchanged and nothing selected.
    [[nodiscard]] bool stillReads(const SentenceCommandRequest& request, const QString& owned) const;
    /// Accessibility delivery only, for the clean-up after an abort (the session is over by then): the
    /// very same element still reads the sentence followed by exactly `following` up to the caret.
    [[nodiscard]] bool sameFieldStillHolds(const SentenceCommandRequest& request,
                                           const QString& following) const;

    /// The focused field as one comparable value (element, text, caret and selection); empty when it
    /// cannot be read.
    [[nodiscard]] QString fieldState() const;

    /// `fieldHolds` as the engine's loading check.
    [[nodiscard]] ReplaceEngine::LoadingFieldCheck fieldCheck(const SentenceCommandRequest& request);
    /// `focusMatches` before the first key; before each later key of an accessibility delivery, that the
    /// session is current, the request's application is in front and the focus still rests on the
    /// approved element. Every check that stops the keys says why in the log.
    [[nodiscard]] ReplaceEngine::FieldCheck focusCheck(const SentenceCommandRequest& request);

    /// How long focus reads before keys may go unanswered in a row while the keys go on: a field busy
    /// with the keys just sent often cannot answer, and the desktop itself holds back keys once its
    /// focus moves to another window.
    static constexpr Nanoseconds kUnansweredFocusLimit = std::chrono::seconds(3);

private:
    /// What the checks of one replacement remember between its keys.
    struct KeyChecks {
        bool approved = false;
        /// Since when the focus reads before the keys have gone unanswered, while they do.
        std::optional<Nanoseconds> unansweredSince;
    };
    [[nodiscard]] bool focusStaysOn(const SentenceCommandRequest& request, KeyChecks& checks) const;
    void logKeysStopped(const QString& reason, LogContext extra = {}) const;

    struct Observation {
        QString owned;    ///< what the field holds from the sentence's start to the caret
        QString sentence; ///< what it held there when the sentence was read
        bool isSameElement = false;
    };
    [[nodiscard]] std::optional<Observation> observe(const SentenceCommandRequest& request) const;
    /// The very element holds the sentence followed by exactly `following`, and still has the focus.
    [[nodiscard]] bool holdsAndKeepsFocus(const SentenceCommandRequest& request,
                                          const QString& following) const;

    SentenceCommandServices m_services;
};

} // namespace quill
