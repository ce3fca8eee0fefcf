#pragma once

/// Whether the desktop composites windows, so that a window's transparent pixels and its opacity
/// show. On X11 that takes a compositing manager; other platforms always composite.
namespace quill::desktop_compositing {

[[nodiscard]] bool isActive();

} // namespace quill::desktop_compositing
