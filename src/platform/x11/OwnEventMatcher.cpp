#include "platform/x11/OwnEventMatcher.h"

namespace quill::x11 {

void OwnEventMatcher::fakeInput(std::uint8_t type, std::uint8_t detail, std::uint32_t resourceBase) {
    m_pending[{type, detail}] = resourceBase;
}

OwnEventMatcher::Origin OwnEventMatcher::deviceEvent(std::uint8_t type, std::uint8_t detail) {
    const auto found = m_pending.find({type, detail});
    if (found == m_pending.end()) {
        return Origin::hardware;
    }
    const bool own = found->second == m_ownResourceBase;
    m_pending.erase(found);
    return own ? Origin::ownClient : Origin::otherClient;
}

} // namespace quill::x11
