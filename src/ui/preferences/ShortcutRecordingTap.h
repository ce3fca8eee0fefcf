#pragma once

#include "platform/EventTap.h"

#include <functional>
#include <memory>

namespace quill {

/// The desktop's event tap shared by the key listener and the hot-key recorder. The desktop may allow
/// one tap only, so the shell hands this wrapper to the key listener in place of the desktop's tap, and
/// the recorder listens through it: while a listener is set it sees every key press, modifier change
/// and mouse-button press first (through the listener's own tap when the key listener has none), and
/// the key listener still sees what it asked for. Main thread only.
class ShortcutRecordingTap final : public EventTap {
public:
    /// Answers whether the key press is swallowed; other events always pass.
    using Listener = std::function<Disposition(const TapEvent&)>;

    /// Key presses, modifier changes and the three mouse-button presses.
    static constexpr Mask kListenerMask =
        maskOf({TapEvent::Type::keyDown, TapEvent::Type::flagsChanged, TapEvent::Type::leftMouseDown,
                TapEvent::Type::rightMouseDown, TapEvent::Type::otherMouseDown});

    explicit ShortcutRecordingTap(EventTap& desktop);
    ~ShortcutRecordingTap() override;
    ShortcutRecordingTap(const ShortcutRecordingTap&) = delete;
    ShortcutRecordingTap& operator=(const ShortcutRecordingTap&) = delete;

    [[nodiscard]] std::unique_ptr<Port> createTap(Mask mask, Callback callback) override;
    [[nodiscard]] double doubleClickInterval() const override;

    /// Starts handing events to `listener`; false when the desktop gives no tap.
    [[nodiscard]] bool listen(Listener listener);
    void stopListening();
    [[nodiscard]] bool isListening() const;

private:
    struct State;
    class ClientPort;
    std::shared_ptr<State> m_state;
};

} // namespace quill
