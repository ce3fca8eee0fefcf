#pragma once

struct _XDisplay; // Xlib's Display, without Xlib's macros in every includer

namespace quill {

/// The X connection of Qt's xcb platform; null on any other platform.
[[nodiscard]] _XDisplay* qtX11Display();

} // namespace quill
