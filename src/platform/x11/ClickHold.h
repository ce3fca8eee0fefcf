#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quill::x11 {

/// The hold of the user's clicks over our keys that edit the field: opened by such a key, it ends once
/// the key is awaited, unless a backspace queued right behind carries it on. A click waits for a few keys
/// at most, and not long: on a busy machine each backspace takes longer. A click our grab took holds the
/// user's keys with it (the keyboard freezes with the pointer): they go on after the click, in the order
/// pressed, and no key of ours goes out behind it. Bookkeeping only, on the posting thread; time comes
/// from `now`.
class ClickHold {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;

    /// The most backspaces sent under one hold, and how long the hold may go on taking more.
    static constexpr int kErasesUnderOneHold = 16;
    static constexpr std::chrono::milliseconds kHeldAtMost{100};
    /// At most, how long the user's keys wait once the click they came after was let go: until a window
    /// manager holding it on the way lets it go too (the user's button is up again).
    static constexpr std::chrono::milliseconds kKeysHeldAfterTheClickAtMost{500};

    explicit ClickHold(Now now);

    /// Opens the hold, unless it is open; `grabbed` (asked only then): whether our grab holds the clicks
    /// (another client's may stand in the way).
    void open(const std::function<bool()>& grabbed);
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] bool grabbed() const { return m_grabbed; }
    /// After a key under the hold; `erased`: it is a backspace that went out, which the next may join;
    /// `together` (asked last): whether the field's application takes backspaces together. Whether the
    /// hold carries on to the next backspace; when it does not, the hold is to end.
    [[nodiscard]] bool keyUnderHold(bool erased, const std::function<bool()>& together);
    /// Whether the hold carries on to the next backspace: not once it took a click.
    [[nodiscard]] bool carriesOn() const { return m_open && m_carriesOn && !m_click; }
    /// Our grab took a click of the user's, the request `serial` being the last of ours the server had
    /// handled by then: from there on the user's keys wait with it, and so would any key of ours.
    void clickTaken(std::uint64_t serial);
    /// The request of ours after which the server took the click the hold holds; none: no click held.
    [[nodiscard]] std::optional<std::uint64_t> clickAfter() const { return m_click; }
    /// Our own keys, sent behind the click held, were let go on without it (to the field they were
    /// meant for), and the user's keys with them: from here on the user's keys need a hold of their own.
    void letKeysThrough() { m_keysLetThrough = m_click.has_value(); }
    [[nodiscard]] bool keysLetThrough() const { return m_keysLetThrough; }
    /// The hold ended.
    void close();

private:
    Now m_now;
    bool m_open = false;
    bool m_grabbed = false;
    int m_erases = 0; ///< backspaces sent under it
    bool m_carriesOn = false;
    TimePoint m_openedAt{};
    std::optional<std::uint64_t> m_click; ///< the earliest click taken: our request before it
    bool m_keysLetThrough = false;
};

} // namespace quill::x11
