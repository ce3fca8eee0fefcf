#include "app/UnavailableDesktop.h"

namespace quill {

Result<std::unique_ptr<HotKeys::Handler>, HotKeys::Status>
UnavailableDesktop::installHandler(std::function<void(HotKeyID)>) {
    return fail(kUnavailableStatus);
}

Result<std::unique_ptr<HotKeys::Registration>, HotKeys::Status>
UnavailableDesktop::registerHotKey(keys::KeyCode, ModifierMask, HotKeyID) {
    return fail(kUnavailableStatus);
}

} // namespace quill
