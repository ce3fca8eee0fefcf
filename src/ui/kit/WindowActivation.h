#pragma once

class QWidget;

namespace quill::window_activation {

/// Brings an application window to the user: de-iconified when minimised, shown, raised and
/// activated. On X11 the window manager is also asked through `_NET_ACTIVE_WINDOW`, as a pager would:
/// window managers may refuse Qt's own request when it comes without a recent user timestamp (a second
/// launch, a tray menu). A window not yet on screen is activated once it is mapped, and only if no
/// other application's window became active in between: a slow start must not take the keyboard back
/// from the field the user went to meanwhile. Main thread only.
void bringToFront(QWidget& window);

} // namespace quill::window_activation
