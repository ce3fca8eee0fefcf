#pragma once

#include <cstdint>
#include <optional>

namespace quill {

// The words for the key presses we post, the same in every layer that reasons about them (the desktop's
// poster, the engine's sink and ledger, the flows):
// - press number: each key-down posted gets the next, from 1; 0 where the desktop numbers none.
// - handled: the poster has sent the press or withheld it (`KeyPoster::lastPressHandled`).
// - taken: the application is known to have had the press, or it never goes out
//   (`KeyPoster::lastPressTaken`, learnt through `confirmTaken`): a key the user presses from then on
//   comes after it.
// - withheld: the poster did not send it (the focus left the window it was approved for, the user
//   pressed a key first, a stop, a lost server). The caller is told whatever held it back
//   (`KeyPoster::firstWithheldPressAfter`), every press posted after it is withheld with it, and no
//   layer counts it as typed.
// - presses before: the latest press number when a caller began posting some keys; its keys are the
//   presses after it (`PostedPresses`).

/// A press number (see above).
using PressNumber = std::uint64_t;

/// What the poster did with one event it handled.
enum class PressOutcome {
    sent,         ///< its keys went out and stay
    withheld,     ///< it did not go out (whole): the caller is told it was withheld
    nothingToSend ///< no key types it: nothing went out and nothing was held back
};

/// Presses a caller posted: those after `before` (its presses before), up to `last`.
struct PostedPresses {
    PressNumber before = 0;
    PressNumber last = 0;

    /// Whether one of them has yet to be sent or withheld, `handled` being the latest press handled.
    [[nodiscard]] constexpr bool stillGoingOut(PressNumber handled) const { return handled < last; }
    /// Whether `last` was withheld, `firstWithheld` being the first press withheld after `before`.
    [[nodiscard]] constexpr bool lastWithheld(std::optional<PressNumber> firstWithheld) const {
        return firstWithheld && *firstWithheld <= last;
    }
    /// How many presses after `before` went out ahead of `firstWithheld`, the first press withheld after
    /// `before`; nothing when none was.
    [[nodiscard]] constexpr std::optional<PressNumber>
    sentAheadOf(std::optional<PressNumber> firstWithheld) const {
        return firstWithheld ? std::optional(*firstWithheld - before - 1) : std::nullopt;
    }
};

} // namespace quill
