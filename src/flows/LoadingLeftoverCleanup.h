#pragma once

#include "core/async/Clock.h"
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

class SentenceTargetChecks;

/// Loading marks sentence commands left in their fields, one record per field, kept across later
/// commands. Each is erased once the user is back in that very field and it still reads, unchanged across
/// two reads, as the sentence and marks of ours after it. Which marks the field holds is read from its
/// text: keys counted as sent or withheld may have gone elsewhere (an input method moves its context
/// before the focus is reported), and only the field tells. The way back is noticed by the application
/// handing the focus back, by a focus notice inside the same application, or, while the field's
/// application stays in front, by the field answering again after it stopped answering (it is read every
/// `kAnswerPoll` for `kAnswerWatch`); a focus elsewhere is no change of the field. A field whose text
/// changed keeps the marks, never erased blind, and the user told of them is told again as the field
/// reads. The user is told once when a run stops with marks left that it did not tell of, counting the
/// marks the field shows (or as the field reads, when it reads otherwise). Main thread; create with
/// `std::make_shared` (its timers and erase hold it weakly).
class LoadingLeftoverCleanup final : public std::enable_shared_from_this<LoadingLeftoverCleanup> {
public:
    /// How often a field that does not answer is read again, and for how long after a notice.
    static constexpr Nanoseconds kAnswerPoll = std::chrono::milliseconds(500);
    static constexpr Nanoseconds kAnswerWatch = std::chrono::seconds(30);

    LoadingLeftoverCleanup(const SentenceCommandServices& services,
                           std::shared_ptr<SentenceTargetChecks> checks);
    ~LoadingLeftoverCleanup();
    LoadingLeftoverCleanup(const LoadingLeftoverCleanup&) = delete;
    LoadingLeftoverCleanup& operator=(const LoadingLeftoverCleanup&) = delete;

    /// What `request`'s run left in its field, replacing anything remembered of that field before.
    /// `told`: the run already told the user of its result; otherwise the user
    /// is told of the marks once they are known to have landed. `lookNow`: the field is looked at right
    /// away, else on the next notice of the focus (the user's own input may be on its way to it).
    void remember(const SentenceCommandRequest& request, ReplaceEngine::LeftInField left, bool told,
                  bool lookNow);
    /// The run of `token` told the user of the marks it left: no notice of its own follows.
    void toldOf(const SentenceCommandToken& token);
    /// What the run of `token` left in its field, while it is remembered.
    [[nodiscard]] std::optional<ReplaceEngine::LeftInField> leftBy(const SentenceCommandToken& token) const;
    /// The focus came to `application` (an activation, or a focus notice inside it).
    void focusReturned(const std::optional<RunningApplication>& application);

    [[nodiscard]] bool isEmpty() const { return m_leftovers.empty(); }
    /// The characters the latest run left, as if its last keys landed.
    [[nodiscard]] QStringList characters() const {
        return m_leftovers.empty() ? QStringList() : m_leftovers.back()->left.characters;
    }

private:
    /// What the field shows against what was left in it; `caretElsewhere`: the text as left, the caret
    /// not right after the marks (backspaces would take something else).
    enum class FieldLook { holds, changed, away, unanswered, caretElsewhere };
    struct Leftover {
        std::uint64_t id = 0;
        SentenceCommandRequest request;
        ReplaceEngine::LeftInField left;
        /// The loading mark the run typed, all of it: the field shows its first characters, whichever
        /// keys the engine still counted when the run was stopped.
        QStringList loop;
        bool told = false;
        /// The clean-up told the user of the marks the run left, and which.
        bool noticeGiven = false;
        QStringList marksTold;
        /// Its erase runs: the return's other notices wait for its end, and count only when it left the
        /// characters.
        bool erasing = false;
        bool noticedDuringErase = false;
        /// Until when a field that does not answer is read again.
        Nanoseconds watchUntil{0};
        /// Until when the notice waits for the run's last keys.
        Nanoseconds noticeUntil{0};
        /// Until when the notice waits for the field to show the keys the desktop took.
        Nanoseconds shownUntil{0};
        std::unique_ptr<TimerHandle> lookTimer;
        std::unique_ptr<TimerHandle> noticeTimer;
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
    /// The marks of ours that `text`, the field's whole text, holds after the sentence: the text before
    /// and after them as when the sentence was read, between them the first marks of those the run
    /// typed (as its keys landed or, with the desktop's word on withheld keys, `landed`), or else the
    /// first characters of its loading mark. Nothing when the text reads otherwise.
    [[nodiscard]] static std::optional<QStringList> marksIn(const Leftover& leftover, const QString& text,
                                                            const std::optional<QStringList>& landed);
    /// `marksIn` with `after` for the text after the caret.
    [[nodiscard]] static std::optional<QStringList> marksBetween(const Leftover& leftover,
                                                                 const QString& text, const QString& after,
                                                                 const std::optional<QStringList>& landed);
    /// Tells the user of marks the run left without a word, once they are known.
    void tellMarksLeft(Leftover& leftover);
    /// Tells the user the field shows `marks` after the sentence, unless just that was told.
    void reportMarks(Leftover& leftover, const QStringList& marks);
    /// What the field holds now in the place of the sentence and marks, when it reads otherwise than the
    /// sentence as typed.
    [[nodiscard]] std::optional<QString> fieldNow(const Leftover& leftover) const;
    /// Whether `field` shows any character of the marks the run left.
    [[nodiscard]] static bool holdsAMark(const Leftover& leftover, const QString& field);
    /// How many characters after the sentence `field` shows, when it shows a mark of ours.
    [[nodiscard]] static qlonglong marksShown(const Leftover& leftover, const QString& field);
    /// Tells the user the field holds `field` in the place of the sentence and marks.
    void tellField(const Leftover& leftover, const QString& field);
    /// Lets the marks be: a user told of them is told again, as the field reads now.
    void keep(std::uint64_t id, const char* reason);
    /// Forgets the leftover `id`.
    void drop(std::uint64_t id);

    SentenceCommandServices m_services;
    std::shared_ptr<SentenceTargetChecks> m_checks;
    /// Oldest first; one per field.
    std::vector<std::unique_ptr<Leftover>> m_leftovers;
    std::uint64_t m_lastID = 0;
};

} // namespace quill
