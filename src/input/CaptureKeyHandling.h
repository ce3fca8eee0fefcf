#pragma once

#include "input/KeyEventPayload.h"

namespace quill {

/// The compose capture's key hook, offered key presses while a capture session runs.
class CaptureKeyHandling {
public:
    virtual ~CaptureKeyHandling() = default;
    [[nodiscard]] virtual bool isCapturing() const = 0;
    /// True asks the event tap to swallow the key.
    [[nodiscard]] virtual bool handleKey(const KeyEventPayload& payload, bool isASCIIInput,
                                         bool isAutorepeat) = 0;
};

} // namespace quill
