#pragma once

#include "core/async/Clock.h"
#include "flows/LeftMarks.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"
#include "platform/Workspace.h"
#include "replacement/ReplaceEngine.h"

#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quill {

class FieldStory;
class SentenceTargetChecks;

/// Loading marks sentence commands left in their fields, one record per field, kept across later
/// commands. Each is erased once the user is back in that very field and it still reads, unchanged across
/// two reads, as the sentence and marks of ours after it. Which marks the field holds is read from its
/// text: keys counted as sent or withheld may have gone elsewhere (an input method moves its context
/// before the focus is reported), and only the field tells. The way back is noticed by the application
/// handing the focus back, by a focus notice inside the same application, or, while the field's
/// application stays in front, by the field answering again after it stopped answering (it is read every
/// `kAnswerPoll` for `kAnswerWatch`); a focus elsewhere is no change of the field. A field whose text
/// changed keeps the marks, never erased blind, and a user told of them (`FieldStory`, which tells) is
/// told again as the field reads. Main thread; create with `std::make_shared` (its timers and erase hold it
/// weakly); owned by the `FieldStory` it asks.
class LoadingLeftoverCleanup final : public std::enable_shared_from_this<LoadingLeftoverCleanup> {
public:
    /// How often a field that does not answer is read again, and for how long after a notice.
    static constexpr Nanoseconds kAnswerPoll = std::chrono::milliseconds(500);
    static constexpr Nanoseconds kAnswerWatch = std::chrono::seconds(30);

    LoadingLeftoverCleanup(const SentenceCommandServices& services,
                           std::shared_ptr<SentenceTargetChecks> checks, FieldStory& story);
    ~LoadingLeftoverCleanup();
    LoadingLeftoverCleanup(const LoadingLeftoverCleanup&) = delete;
    LoadingLeftoverCleanup& operator=(const LoadingLeftoverCleanup&) = delete;

    /// What a run left in its field, replacing anything remembered of that field before; the record's
    /// number. `lookNow`: the field is looked at right away, else on the next notice of the focus.
    std::uint64_t remember(const LeftMarks& marks, bool lookNow);
    /// Whether the record `id` is still kept (not taken back, nor let be).
    [[nodiscard]] bool keeps(std::uint64_t id) const { return find(id) != nullptr; }
    /// What the run of `token` left in its field, while it is remembered.
    [[nodiscard]] std::optional<ReplaceEngine::LeftInField> leftBy(const SentenceCommandToken& token) const;
    /// The focus came to `application` (an activation, or a focus notice inside it).
    void focusReturned(const std::optional<RunningApplication>& application);

    [[nodiscard]] bool isEmpty() const { return m_leftovers.empty(); }
    /// The characters the latest run left, as if its last keys landed.
    [[nodiscard]] QStringList characters() const {
        return m_leftovers.empty() ? QStringList() : m_leftovers.back()->marks.left.characters;
    }

private:
    /// What the field shows against what was left in it; `caretElsewhere`: the text as left, the caret
    /// not right after the marks (backspaces would take something else).
    enum class FieldLook { holds, changed, away, unanswered, caretElsewhere };
    struct Leftover {
        std::uint64_t id = 0;
        LeftMarks marks;
        /// Its erase runs: the return's other notices wait for its end, and count only when it left the
        /// characters.
        bool erasing = false;
        bool noticedDuringErase = false;
        /// Until when a field that does not answer is read again.
        Nanoseconds watchUntil{0};
        std::unique_ptr<TimerHandle> lookTimer;
    };

    [[nodiscard]] Leftover* find(std::uint64_t id) const;
    /// Runs `action` on the leftover `id` later, if it is still remembered then.
    [[nodiscard]] std::unique_ptr<TimerHandle> after(Nanoseconds delay, std::uint64_t id,
                                                     std::function<void(Leftover&)> action);
    void lookSoon(Leftover& leftover, Nanoseconds delay);
    void look(Leftover& leftover);
    void eraseEnded(std::uint64_t id, std::optional<qsizetype> erased);
    /// `look`'s answer, and with `holds` the marks right before the caret.
    [[nodiscard]] std::pair<FieldLook, QStringList> fieldLook(const Leftover& leftover) const;
    /// Lets the marks be: a user told of them is told again, as the field reads now.
    void keep(std::uint64_t id, const char* reason);
    /// Forgets the leftover `id`.
    void drop(std::uint64_t id);

    SentenceCommandServices m_services;
    std::shared_ptr<SentenceTargetChecks> m_checks;
    FieldStory& m_story;
    /// Oldest first; one per field.
    std::vector<std::unique_ptr<Leftover>> m_leftovers;
    std::uint64_t m_lastID = 0;
};

} // namespace quill
