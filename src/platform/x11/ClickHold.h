#pragma once

#include <chrono>
#include <functional>

namespace quill::x11 {

/// The hold of the user's clicks over our keys that edit the field: opened by such a key, it ends once
/// the key is awaited, unless a backspace queued right behind carries it on. A click waits for a few keys
/// at most, and not long: on a busy machine each backspace takes longer. Bookkeeping only, on the posting
/// thread; time comes from `now`.
class ClickHold {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;

    /// The most backspaces sent under one hold, and how long the hold may go on taking more.
    static constexpr int kErasesUnderOneHold = 16;
    static constexpr std::chrono::milliseconds kHeldAtMost{100};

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
    /// Whether the hold carries on to the next backspace.
    [[nodiscard]] bool carriesOn() const { return m_open && m_carriesOn; }
    /// The hold ended.
    void close();

private:
    Now m_now;
    bool m_open = false;
    bool m_grabbed = false;
    int m_erases = 0; ///< backspaces sent under it
    bool m_carriesOn = false;
    TimePoint m_openedAt{};
};

} // namespace quill::x11
