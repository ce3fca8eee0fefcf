#pragma once

#include "platform/x11/XForward.h"

#include <cstdint>
#include <optional>

namespace quill::x11 {

/// The process whose window holds the input focus, as the X server knows it: where our keys go, told
/// without asking any application. Read on one connection, by the thread that uses it.
class FocusedClient {
public:
    explicit FocusedClient(XDisplay* display);

    /// The owner of the client window (the one the window manager marked with WM_STATE) at or above the
    /// focused window: the server's word (X-Resource), else the window's own (_NET_WM_PID). Nothing when
    /// no window has the focus, when it rests on a window of the window manager's own (no client window
    /// holds it), when the window went away, or when neither tells.
    [[nodiscard]] std::optional<std::int64_t> process();

private:
    [[nodiscard]] std::optional<XResourceId> clientWindowOf(XResourceId focus);
    [[nodiscard]] std::optional<std::int64_t> ownerOf(XResourceId window);

    XDisplay* m_display;
    XResourceId m_wmStateAtom = 0;
    XResourceId m_pidAtom = 0;
    bool m_resources = false; ///< the server answers X-Resource client ids (1.2)
};

} // namespace quill::x11
