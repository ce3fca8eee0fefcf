#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace quill::x11 {

/// Tells which client sent a recorded device event. RECORD reports every XTEST FakeInput request with
/// its sender's resource-id base before the server turns it into the event; an event belongs to the
/// most recent FakeInput of the same kind and detail, when one waits. Called on the record thread.
class OwnEventMatcher {
public:
    enum class Origin { hardware, ownClient, otherClient };

    explicit OwnEventMatcher(std::uint32_t ownResourceBase)
        : m_ownResourceBase(ownResourceBase) {}

    /// A FakeInput request of `type` (KeyPress, ButtonPress …) for `detail` from client `resourceBase`.
    void fakeInput(std::uint8_t type, std::uint8_t detail, std::uint32_t resourceBase);
    /// Where the device event of `type` for `detail` came from; consumes its FakeInput.
    [[nodiscard]] Origin deviceEvent(std::uint8_t type, std::uint8_t detail);

private:
    std::uint32_t m_ownResourceBase;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t> m_pending;
};

} // namespace quill::x11
