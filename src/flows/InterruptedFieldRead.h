#pragma once

#include "flows/FieldStory.h"
#include "flows/InterruptedFieldState.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"
#include "replacement/ReplaceEngine.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stop_token>

namespace quill {

class SentenceTargetChecks;

/// The one settled read of the field of a run whose English did not reach it verified: once the keys
/// posted so far are sent or withheld (at most `kFieldLag.keysLandWait`) and the field shows the same
/// state twice, and again while it shows less of the run's keys or marks than went out (a field publishes
/// its text late). Read from the field where it can be; else what the keys that went out did. Nothing for
/// a field left as it was. It is the one claim of the telling of the marks the run left
/// (`FieldStory::runTells`), made once the field is read, for marks the field shows or that an abort
/// handed over; until then the notice of them waits. Main thread; awaited by its owner.
class InterruptedFieldRead {
public:
    struct Run {
        SentenceCommandRequest request;
        /// Loading marks were left in the field when the run was stopped (the engine forgets them).
        bool marksLeftAtAbort = false;
        /// The English the run delivered, or was to deliver.
        QString english;
        /// How far its replacement got in the field, when it touched the field.
        std::optional<ReplaceEngine::ReplaceProgress> progress;
        /// All of the English went out and its read-back found otherwise: the field is read all the same.
        bool readAllSent = false;
    };

    InterruptedFieldRead(const SentenceCommandServices& services, SentenceTargetChecks& checks,
                         FieldStory& story, Run run);

    /// The field's settled state; `closing` ends the waits early (the program quits).
    [[nodiscard]] QCoro::Task<std::optional<InterruptedFieldState>> landed(std::stop_token closing);

    /// How many loading marks `state` shows after the sentence of `request`, when it shows marks.
    [[nodiscard]] static std::optional<qsizetype> marksShown(const SentenceCommandRequest& request,
                                                             const InterruptedFieldState& state);

private:
    /// Waits while keys posted up to `ours` are still going out; false once `closing` stopped it.
    [[nodiscard]] QCoro::Task<bool> keysDone(std::uint64_t ours, std::stop_token closing);
    /// Reads until two reads an echo apart agree, from `state`.
    [[nodiscard]] QCoro::Task<bool> agreed(std::optional<InterruptedFieldState>& state,
                                           std::stop_token closing);
    /// Reads again while the field shows less of the keys or marks than went out, or does not answer.
    [[nodiscard]] QCoro::Task<bool> caughtUp(std::optional<InterruptedFieldState>& state,
                                             std::stop_token closing);
    /// Whether `state` is worth reading again for an echo.
    [[nodiscard]] bool readAgain(const std::optional<InterruptedFieldState>& state) const;
    /// Whether `state`, `waited` into the wait for it, shows less than went out.
    [[nodiscard]] bool behind(const std::optional<InterruptedFieldState>& state, Nanoseconds waited) const;
    /// What the field holds now in the sentence's place.
    [[nodiscard]] std::optional<InterruptedFieldState> now();
    /// What the keys that went out (or the marks left) did to the field, as far as they tell.
    [[nodiscard]] std::optional<InterruptedFieldState> sent() const;
    /// What the field's own text tells, given what the keys tell (`sent`).
    [[nodiscard]] std::optional<InterruptedFieldState> read(const std::optional<InterruptedFieldState>& sent);
    /// The application's focused field now is another one in the place of the run's, holding the text the
    /// run's field held when the sentence was read (replaced), or that text with loading marks of the run
    /// after the sentence (marks left, as it shows them). Nothing otherwise.
    [[nodiscard]] std::optional<InterruptedFieldState> replacedByACopy() const;
    /// Whether `state` shows fewer of the keys of the replacement than went out.
    [[nodiscard]] bool keysNotShownYet(const std::optional<InterruptedFieldState>& state) const;
    /// How many keys of the replacement, backspaces then characters, `state` shows.
    [[nodiscard]] qsizetype keysShown(const std::optional<InterruptedFieldState>& state) const;
    /// Whether `state` shows none of the marks of `left` whose keys the desktop took (or has yet to take or
    /// withhold), or, for less than `kFieldLag.marksBehindWait` (`waited` so far), fewer.
    [[nodiscard]] bool marksNotShownYet(const std::optional<InterruptedFieldState>& state,
                                        const ReplaceEngine::LeftInField& left, Nanoseconds waited) const;

    SentenceCommandServices m_services;
    SentenceTargetChecks& m_checks;
    FieldStory& m_story;
    Run m_run;
    /// The field the user left is given the longest echo between reads.
    bool m_left = false;
    std::optional<FieldStory::RunMarks> m_marks;
};

} // namespace quill
