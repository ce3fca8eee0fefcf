#pragma once

// The few Xlib types our headers name, declared without Xlib.h: its macros (Status, Bool, None …)
// break Qt headers included after it. Sources include the X headers after all others.
struct _XDisplay;
union _XEvent;
struct _XkbDesc;

namespace quill::x11 {

using XDisplay = struct ::_XDisplay;
using XEventRef = const union ::_XEvent&;
using XResourceId = unsigned long; ///< XID, Window, Atom, Time
using XKeyCode = unsigned char;

} // namespace quill::x11
