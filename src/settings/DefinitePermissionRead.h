#pragma once

#include "core/async/Clock.h"
#include "platform/Observation.h"
#include "settings/PermissionStatus.h"

#include <functional>
#include <memory>
#include <optional>

namespace quill {

class PermissionManager;

/// Reads the permissions until the desktop answers definitely. A reading it left unanswered (a busy
/// accessibility bus) is asked again after a pause that grows from `kFirstPause` to `kLongestPause`, and
/// at once on the desktop's notice of a trust change: a slow answer is never taken for a "no". Main
/// thread; starting again or dropping it ends the reading under way.
class DefinitePermissionRead {
public:
    static constexpr Nanoseconds kFirstPause = std::chrono::milliseconds(100);
    static constexpr Nanoseconds kLongestPause = std::chrono::seconds(2);

    /// Both must outlive the reader.
    DefinitePermissionRead(const PermissionManager& manager, Clock& clock);
    ~DefinitePermissionRead();
    DefinitePermissionRead(const DefinitePermissionRead&) = delete;
    DefinitePermissionRead& operator=(const DefinitePermissionRead&) = delete;

    /// Both permissions: `done` runs once, with the first definite status; `unanswered` after every
    /// reading left unanswered, with their count so far.
    void readStatus(std::function<void(PermissionStatus)> done, std::function<void(int)> unanswered = {});
    /// Accessibility trust alone, in the same way.
    void readAccessibility(std::function<void(bool trusted)> done, std::function<void(int)> unanswered = {});
    [[nodiscard]] bool isReading() const { return static_cast<bool>(m_done); }
    void cancel();

private:
    using Answer = std::function<void(std::optional<PermissionStatus>)>;
    void start(std::function<void(Answer)> ask, std::function<void(PermissionStatus)> done,
               std::function<void(int)> unanswered);
    void askNow();
    void answered(std::optional<PermissionStatus> status);

    const PermissionManager& m_manager;
    Clock& m_clock;
    std::function<void(Answer)> m_ask;
    std::function<void(PermissionStatus)> m_done;
    std::function<void(int)> m_unanswered;
    int m_unansweredCount = 0;
    Nanoseconds m_pause = kFirstPause;
    bool m_asking = false;
    std::unique_ptr<TimerHandle> m_retry;
    std::unique_ptr<Observation> m_changes;
    /// Answers to a reading that was ended or started again are dropped: each reading has its own token.
    std::shared_ptr<int> m_token;
};

} // namespace quill
