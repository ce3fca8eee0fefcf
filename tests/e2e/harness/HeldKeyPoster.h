#pragma once

#include "platform/KeyPoster.h"
#include "platform/sim/SimFocusedField.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <set>

namespace quill::e2e {

/// The simulated desktop's key poster as a desktop that paces keys by the field: once told to number
/// presses, it may hold them on their way, and a held press that goes out after the keyboard focus moved
/// from where it rested when the press was posted is withheld (it never reaches a field) and reported.
/// Until then it passes every event straight on and numbers none, as the simulated desktop does.
class HeldKeyPoster final : public KeyPoster {
public:
    HeldKeyPoster(KeyPoster& desktop, const sim::SimFocusedField& focus)
        : m_desktop(desktop)
        , m_focus(focus) {}

    [[nodiscard]] bool post(const KeyEvent& event) override {
        if (!m_numbering) {
            return m_desktop.post(event);
        }
        m_posted += event.keyDown ? 1 : 0;
        // Anything posted after a held key waits behind it.
        if ((event.keyDown && m_holdAfter && m_posted > *m_holdAfter) || !m_held.empty()) {
            m_held.push_back({event, m_posted, m_focus.focusedBuffer()});
            return true;
        }
        if (!event.keyDown && m_withheld.contains(m_posted)) {
            return true; // the release of a press withheld goes with it
        }
        return m_desktop.post(event);
    }
    void expectText(const QString& text) override { m_desktop.expectText(text); }
    [[nodiscard]] std::uint64_t lastPress() const override { return m_numbering ? m_posted : 0; }
    [[nodiscard]] std::uint64_t lastPressHandled() const override {
        return m_held.empty() ? lastPress() : m_held.front().press - 1;
    }
    [[nodiscard]] std::optional<std::uint64_t> firstWithheldPressAfter(std::uint64_t press) override {
        const auto first = m_withheld.upper_bound(press);
        return first == m_withheld.end() ? std::nullopt : std::optional(*first);
    }

    /// Numbers the presses from now on (from 1).
    void numberPresses() { m_numbering = true; }
    /// The presses posted after `press` stay on their way until let out.
    void holdAfter(std::uint64_t press) { m_holdAfter = press; }
    /// The held presses up to `press` go out, each withheld when the focus moved since it was posted; the
    /// later ones stay on their way.
    void letOut(std::uint64_t press) {
        while (!m_held.empty() && m_held.front().press <= press) {
            const Held next = m_held.front();
            m_held.pop_front();
            if (next.focus == m_focus.focusedBuffer()) {
                [[maybe_unused]] const bool sent = m_desktop.post(next.event);
            } else if (next.event.keyDown) {
                m_withheld.insert(next.press);
            }
        }
    }
    /// The presses withheld so far.
    [[nodiscard]] const std::set<std::uint64_t>& withheld() const { return m_withheld; }

private:
    struct Held {
        KeyEvent event;
        std::uint64_t press = 0;
        sim::SimFocusedField::BufferID focus = 0;
    };

    KeyPoster& m_desktop;
    const sim::SimFocusedField& m_focus;
    bool m_numbering = false;
    std::uint64_t m_posted = 0;
    std::optional<std::uint64_t> m_holdAfter;
    std::deque<Held> m_held;
    std::set<std::uint64_t> m_withheld;
};

} // namespace quill::e2e
