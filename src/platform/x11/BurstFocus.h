#pragma once

#include "platform/x11/XForward.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace quill::x11 {

/// Where the key presses we post may go. Each press is numbered when it is posted and carries the
/// input focus of that moment: the window its caller approved. On the posting thread, a press goes out
/// only while the focus still rests in the same top-level window, and only when no press was withheld
/// between its posting and its turn (a press decided on before the focus was seen to move goes nowhere
/// either). Thread-safe.
class BurstFocus {
public:
    /// What a press was posted with.
    struct Approval {
        std::uint64_t press = 0; ///< numbered from 1 in posting order
        /// The input focus then: None, PointerRoot or a window; nothing when it could not be read (such
        /// a press is not held to a window).
        std::optional<XResourceId> focus;
        std::uint64_t knownWithheld = 0; ///< how many presses had been withheld by then
    };

    /// Numbers a press posted while the input focus was `focus`.
    [[nodiscard]] Approval approve(std::optional<XResourceId> focus);
    /// Whether a press of `approval` may go out, `sameWindow` telling whether the focus rests in the
    /// top-level window it was approved for.
    [[nodiscard]] bool mayPress(const Approval& approval, bool sameWindow) const;
    /// The press of `approval` and whatever more its burst had did not go out.
    void withhold(const Approval& approval);

    /// The number of the latest press posted (0: none yet).
    [[nodiscard]] std::uint64_t lastPress() const;
    /// The first press after `press` that was withheld, if any.
    [[nodiscard]] std::optional<std::uint64_t> firstWithheldAfter(std::uint64_t press);

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_lastPress = 0;
    std::uint64_t m_withheldCount = 0;
    std::deque<std::uint64_t> m_withheld; ///< the latest withheld presses, oldest first
};

/// The window directly below the root that holds `window`: the frame a window manager put around a
/// top-level window, or the top-level window itself without one, so that a focus given to a child
/// window, to the client or to its frame compares equal. `parentOf` answers a window's parent (nothing
/// when the window is gone); `underPointer` the root's child under the pointer, where keys go while the
/// focus is PointerRoot. None (0) for no focus or a window that is gone.
[[nodiscard]] XResourceId topLevelOf(XResourceId window, XResourceId root,
                                     const std::function<std::optional<XResourceId>(XResourceId)>& parentOf,
                                     const std::function<XResourceId()>& underPointer);

} // namespace quill::x11
