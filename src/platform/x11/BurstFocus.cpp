#include "platform/x11/BurstFocus.h"

#include <algorithm>

namespace quill::x11 {

namespace {
constexpr XResourceId kNone = 0;
constexpr XResourceId kPointerRoot = 1;
constexpr std::size_t kWithheldKept = 256;
constexpr int kDeepestTree = 64; // a loop in a broken answer ends here
} // namespace

BurstFocus::Approval BurstFocus::approve(std::optional<XResourceId> focus) {
    const std::lock_guard lock(m_mutex);
    m_lastPress += 1;
    return Approval{m_lastPress, focus, m_withheldCount};
}

bool BurstFocus::mayPress(const Approval& approval, bool sameWindow) const {
    const std::lock_guard lock(m_mutex);
    return sameWindow && approval.knownWithheld == m_withheldCount;
}

void BurstFocus::withhold(const Approval& approval) {
    const std::lock_guard lock(m_mutex);
    if (!m_withheld.empty() && m_withheld.back() >= approval.press) {
        return; // this press was counted already
    }
    m_withheld.push_back(approval.press);
    if (m_withheld.size() > kWithheldKept) {
        m_withheld.pop_front();
    }
    m_withheldCount += 1;
}

std::uint64_t BurstFocus::lastPress() const {
    const std::lock_guard lock(m_mutex);
    return m_lastPress;
}

std::optional<std::uint64_t> BurstFocus::firstWithheldAfter(std::uint64_t press) {
    const std::lock_guard lock(m_mutex);
    const auto it = std::upper_bound(m_withheld.begin(), m_withheld.end(), press);
    return it == m_withheld.end() ? std::nullopt : std::optional(*it);
}

XResourceId topLevelOf(XResourceId window, XResourceId root,
                       const std::function<std::optional<XResourceId>(XResourceId)>& parentOf,
                       const std::function<XResourceId()>& underPointer) {
    if (window == kNone) {
        return kNone;
    }
    if (window == kPointerRoot || window == root) {
        return underPointer();
    }
    for (int depth = 0; depth < kDeepestTree; ++depth) {
        const auto parent = parentOf(window);
        if (!parent || *parent == kNone) {
            return kNone;
        }
        if (*parent == root) {
            return window;
        }
        window = *parent;
    }
    return kNone;
}

} // namespace quill::x11
