#pragma once

#include "core/async/Clock.h"

#include <chrono>
#include <string_view>

namespace quill {

/// How long a field whose reports lag behind the keys it took is waited for. A browser publishes its
/// text late, more so on a busy machine; a key that went to the field the user clicked into never shows
/// at all. Every wait and bound for such a field is named here once; the sentence command's settlement,
/// the clean-up of loading marks, the read-back and the replace engine take them from `kFieldLag`.
struct FieldLagPolicy {
    /// A field that shows fewer of our loading marks than the desktop took is read again this long (the
    /// rest may come late, or never): the run's read of its field and the engine's loop hand-over.
    Nanoseconds marksBehindWait;
    /// A field that shows less of our keys than went out is read again this long, this often.
    Nanoseconds shownWait;
    Nanoseconds shownPoll;
    /// A field that does not answer reads (or reads otherwise) is asked again this long, every
    /// `shownPoll`, before the user is told it could not be read.
    Nanoseconds unansweredWait;
    /// The clean-up's notice of marks a run left untold waits this long for the run's last keys to go out
    /// or be withheld; from then on it tells what the field shows, as the run's own read would.
    Nanoseconds noticeWait;
    /// How often the notice reads the field again past `noticeWait`, until `shownWait`.
    Nanoseconds noticeShownPoll;
    /// The read-back of a delivered sentence: at most this long for the desktop to send keys posted
    /// before it began (it may pace them by the field).
    Nanoseconds readBackKeysWait;
    /// At most this long after the last key went out for a field still publishing them (a browser with a
    /// large page reports typed keys seconds late, one change after another).
    Nanoseconds readBackPublishingWait;
    /// This long after the last key went out, or after the field last changed, a field may take to settle.
    Nanoseconds readBackSettleWait;
    /// At most this long an interrupted run waits for keys still going out before it reads its field.
    Nanoseconds keysLandWait;

    /// The first rule the waits break, named; empty when they agree with each other.
    [[nodiscard]] constexpr std::string_view disagreement() const {
        if (noticeWait != marksBehindWait) {
            // The run and the clean-up tell a field with too few marks at the same moment.
            return "notice_wait_differs_from_marks_behind_wait";
        }
        if (marksBehindWait > shownWait || unansweredWait > shownWait) {
            return "shorter_wait_outlasts_shown_wait";
        }
        if (!divides(shownPoll, shownWait) || !divides(shownPoll, unansweredWait) ||
            !divides(shownPoll, marksBehindWait)) {
            return "shown_poll_does_not_divide_its_waits";
        }
        if (!divides(noticeShownPoll, shownWait - noticeWait)) {
            return "notice_poll_does_not_divide_its_wait";
        }
        if (readBackSettleWait >= readBackPublishingWait) {
            // A field still publishing is given longer than one that settled.
            return "settle_wait_not_shorter_than_publishing_wait";
        }
        if (readBackKeysWait < keysLandWait) {
            // The read-back gives up on keys no sooner than the interrupted run's read waits for them.
            return "read_back_gives_up_on_keys_first";
        }
        return {};
    }

private:
    [[nodiscard]] static constexpr bool divides(Nanoseconds poll, Nanoseconds wait) {
        return poll > Nanoseconds::zero() && wait % poll == Nanoseconds::zero();
    }
};

inline constexpr FieldLagPolicy kFieldLag{
    .marksBehindWait = std::chrono::seconds(1),
    .shownWait = std::chrono::seconds(5),
    .shownPoll = std::chrono::milliseconds(50),
    .unansweredWait = std::chrono::seconds(1),
    .noticeWait = std::chrono::seconds(1),
    .noticeShownPoll = std::chrono::milliseconds(250),
    .readBackKeysWait = std::chrono::seconds(20),
    .readBackPublishingWait = std::chrono::seconds(6),
    .readBackSettleWait = std::chrono::seconds(2),
    .keysLandWait = std::chrono::seconds(5),
};
static_assert(kFieldLag.disagreement().empty());

} // namespace quill
