#pragma once

#include "core/async/Clock.h"
#include "flows/SentenceCommandOwner.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"
#include "platform/Workspace.h"
#include "replacement/ReplaceEngine.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class SentenceTargetChecks;

/// Loading marks a sentence command left in its field. They are erased once the user is back in that
/// very field and it still ends, unchanged across two reads, with exactly the sentence and the marks.
/// The way back is noticed by the application handing the focus back, by a focus notice inside the same
/// application, or, while the field's application stays in front, by the field answering again after it
/// stopped answering (it is read every `kAnswerPoll` for `kAnswerWatch`). A field that changed keeps the
/// marks, never erased blind, and the user is told once of the result the field did not get. Main thread;
/// create with `std::make_shared` (its timers and erase hold it weakly).
class LoadingLeftoverCleanup final : public std::enable_shared_from_this<LoadingLeftoverCleanup> {
public:
    /// How often a field that does not answer is read again, and for how long after a notice.
    static constexpr Nanoseconds kAnswerPoll = std::chrono::milliseconds(500);
    static constexpr Nanoseconds kAnswerWatch = std::chrono::seconds(30);
    /// How long a result waits for the user's return; then it is let go (its credits are not held longer),
    /// or given to a user who never left the field.
    static constexpr Nanoseconds kHoldLimit = std::chrono::seconds(60);

    LoadingLeftoverCleanup(const SentenceCommandServices& services,
                           std::shared_ptr<SentenceTargetChecks> checks);
    ~LoadingLeftoverCleanup();
    LoadingLeftoverCleanup(const LoadingLeftoverCleanup&) = delete;
    LoadingLeftoverCleanup& operator=(const LoadingLeftoverCleanup&) = delete;

    /// What `request`'s run left in its field, replacing anything remembered before (its held result is
    /// released). `told`: the run already told the user of its result. `lookNow`: the field is looked at
    /// right away, else on the next notice of the focus (the user's own input may be on its way to it).
    void remember(const SentenceCommandRequest& request, ReplaceEngine::LeftInField left, bool told,
                  bool lookNow);
    /// Holds the result of the run whose marks are remembered, at most `kHoldLimit`; false (nothing held)
    /// for any other run and for a run that told the user itself.
    [[nodiscard]] bool hold(const SentenceCommandToken& token, UndeliveredResult result);
    /// A new command owns the field: the marks are no longer ours to erase, a held result is released.
    void forget();
    /// The focus came to `application` (an activation, or a focus notice inside it).
    void focusReturned(const std::optional<RunningApplication>& application);

    [[nodiscard]] bool isEmpty() const { return !m_leftover.has_value(); }
    /// The characters left, as if the run's last keys landed.
    [[nodiscard]] QStringList characters() const {
        return m_leftover ? m_leftover->left.characters : QStringList();
    }

private:
    /// What the field shows against what was left in it.
    enum class FieldLook { holds, changed, away, unanswered };
    struct Leftover {
        SentenceCommandRequest request;
        ReplaceEngine::LeftInField left;
        bool told = false;
        std::optional<UndeliveredResult> held;
        /// Its erase runs: the return's other notices wait for its end, and count only when it left the
        /// characters.
        bool erasing = false;
        bool noticedDuringErase = false;
        /// Until when a field that does not answer is read again.
        Nanoseconds watchUntil{0};
    };

    void lookSoon(Nanoseconds delay);
    void look();
    void eraseEnded(const SentenceCommandToken& token, std::optional<qsizetype> erased);
    [[nodiscard]] FieldLook fieldLook(const Leftover& leftover) const;
    /// Lets the marks be: the user is told of a held result unless the run told them already.
    void keep(const char* reason);
    void release();

    SentenceCommandServices m_services;
    std::shared_ptr<SentenceTargetChecks> m_checks;
    std::optional<Leftover> m_leftover;
    std::unique_ptr<TimerHandle> m_timer;
    std::unique_ptr<TimerHandle> m_holdTimer;
};

} // namespace quill
