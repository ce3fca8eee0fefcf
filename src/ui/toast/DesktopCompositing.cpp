/*
 * Passes the question on to the shared CompositorWatch and keeps no state.
 */
#include "ui/toast/DesktopCompositing.h"

#include "ui/kit/CompositorWatch.h"

namespace quill::desktop_compositing {

bool isActive() {
    return CompositorWatch::shared().isActive();
}

} // namespace quill::desktop_compositing
