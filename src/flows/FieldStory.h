#pragma once

#include "core/async/Clock.h"
#include "diagnostics/Logger.h"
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
#include <vector>

namespace quill {

class LoadingLeftoverCleanup;
class SentenceTargetChecks;

/// The story of each field a sentence command's run left loading marks in: what went out (the marks, as
/// the run's keys counted them), what landed (the desktop's word on those keys), what the field shows, and
/// what the user was told. It is the one place that tells of marks left in a field, the toast and its log
/// line: the run that settles with its result claims the telling here, the coordinator's abort hands the
/// marks over untold, and the clean-up that takes them back asks before it tells again. A run stopped with
/// marks it does not tell of is told of once they are known, counting the marks the field shows (or as
/// the field reads, when it reads otherwise). Main thread; create with `std::make_shared` (its timers
/// hold it weakly).
class FieldStory final : public std::enable_shared_from_this<FieldStory> {
public:
    /// Marks of a run still in its field as far as its keys tell.
    struct RunMarks {
        ReplaceEngine::LeftInField left;
        /// An abort took them from the engine and handed them to the clean-up (else the engine's own).
        bool handedOver = false;
    };

    FieldStory(const SentenceCommandServices& services, std::shared_ptr<SentenceTargetChecks> checks);
    ~FieldStory();
    FieldStory(const FieldStory&) = delete;
    FieldStory& operator=(const FieldStory&) = delete;

    /// A command started: from now on the engine's loading marks are its own.
    void started(const SentenceCommandToken& token) { m_latest = token; }
    /// The loading marks of the run of `token` still in its field as far as the keys tell: the engine's
    /// while it is the latest command (a newer one, in the field the user went to, types its own), else
    /// those an abort handed to the clean-up. Nothing when there are none.
    [[nodiscard]] std::optional<RunMarks> marksLeft(const SentenceCommandToken& token) const;
    /// The engine's marks go to the clean-up as what `request`'s run left in its field (one record per
    /// field). `told`: the run told the user its result; otherwise the user is told of the marks once they
    /// are known to have landed. `lookNow`: the field is looked at right away, else on the next notice of
    /// the focus (the user's own input may be on its way to it).
    void handOver(const SentenceCommandRequest& request, bool told, bool lookNow);
    /// While a run reads its field it decides whether it tells of its marks with its result: until then the
    /// notice of marks an abort handed over for it waits. Released when destroyed.
    class TellingHold {
    public:
        TellingHold(std::weak_ptr<FieldStory> story, SentenceCommandToken token);
        ~TellingHold();
        TellingHold(TellingHold&& other) noexcept = default;
        TellingHold& operator=(TellingHold&&) = delete;
        TellingHold(const TellingHold&) = delete;
        TellingHold& operator=(const TellingHold&) = delete;

    private:
        std::weak_ptr<FieldStory> m_story;
        SentenceCommandToken m_token;
    };
    /// Holds the notice of the marks of `token`'s run until the hold is gone.
    [[nodiscard]] TellingHold holdTelling(const SentenceCommandToken& token);
    /// The run of `request` tells of the marks it left, with its result: the one claim of the telling.
    /// Marks the engine still counts as the run's are handed over as told; marks an abort handed over get
    /// no notice of their own.
    void runTells(const SentenceCommandRequest& request);
    /// Whether the user was told of the marks the clean-up keeps as `leftover`.
    [[nodiscard]] bool toldOf(std::uint64_t leftover) const;
    /// Tells the user the field of `marks` holds `field` in the place of the sentence and marks.
    void tellField(const LeftMarks& marks, const QString& field);

    /// The focus came to `application` (an activation, or a focus notice inside it).
    void focusReturned(const std::optional<RunningApplication>& application);
    /// The characters the latest run that left any left, as if its last keys landed.
    [[nodiscard]] QStringList characters() const;

private:
    /// What the user was told of one record of the clean-up.
    struct Account {
        std::uint64_t leftover = 0;
        LeftMarks marks;
        bool told = false;
        /// The notice told the user of the marks, and which.
        bool noticeGiven = false;
        QStringList marksTold;
        /// Until when the notice waits for the run's last keys.
        Nanoseconds noticeUntil{0};
        /// Until when the notice waits for the field to show the keys the desktop took.
        Nanoseconds shownUntil{0};
        std::unique_ptr<TimerHandle> noticeTimer;
    };

    [[nodiscard]] Account* find(std::uint64_t leftover) const;
    /// Runs the notice of `leftover` after `delay`, while the clean-up still keeps it.
    void noticeAfter(Account& account, Nanoseconds delay);
    /// Tells the user of marks a run left without a word, once they are known.
    void notice(Account& account);
    /// Whether the notice waits for the field, which shows `shown` against `landedMarks` marks the desktop
    /// took (`known`: its word on every key is in); tells what it shows meanwhile past its own wait.
    [[nodiscard]] bool waitsForShown(Account& account, const QStringList& shown, qsizetype landedMarks,
                                     bool known, Nanoseconds now);
    /// Tells the user the field shows `marks` after the sentence, unless just that was told.
    void tellMarks(Account& account, const QStringList& marks);
    /// The one writer of the notice: the toast with `field` and its log line.
    void tell(const QString& field, const LogContext& context);

    /// Whether a run reading its field holds the notice of the marks of `token`'s run.
    [[nodiscard]] bool held(const SentenceCommandToken& token) const;

    SentenceCommandServices m_services;
    std::optional<SentenceCommandToken> m_latest;
    /// The runs holding their notice, once per hold.
    std::vector<SentenceCommandToken> m_holds;
    std::vector<std::unique_ptr<Account>> m_accounts;
    std::shared_ptr<LoadingLeftoverCleanup> m_cleanup;
};

} // namespace quill
