/*
 * Maps a content to its card arrangement by early return, so stacking wins over being icon-only.
 */
#include "ui/toast/ToastLayoutKind.h"

namespace quill {

ToastLayoutKind toastLayoutKind(const ToastContent& content) {
    if (content.stacksStatus) {
        return ToastLayoutKind::stacked;
    }
    if (content.isIconOnly()) {
        return ToastLayoutKind::iconOnly;
    }
    return ToastLayoutKind::standard;
}

} // namespace quill
