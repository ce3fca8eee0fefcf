#pragma once

class QWidget;

/// Keeps a top-level window on every virtual desktop (X11: _NET_WM_DESKTOP 0xFFFFFFFF, set before
/// the window is mapped). Does nothing on other platforms.
namespace quill::all_desktops {

void apply(QWidget& window);

} // namespace quill::all_desktops
