/*
 * Repeats a permission query until it gets a definite answer, then reports it once. Both read
 * methods hand `start()` a query; `askNow()` runs it, and `answered()` either finishes or
 * schedules another attempt and listens for trust changes. Callbacks hold the reading's token
 * weakly and test it before touching the reader, so late answers, timers and notices do nothing
 * after a cancel, a new start or the reader's destruction.
 */
#include "settings/DefinitePermissionRead.h"

#include "settings/PermissionManager.h"

#include <algorithm>

namespace quill {

DefinitePermissionRead::DefinitePermissionRead(const PermissionManager& manager, Clock& clock)
    : m_manager(manager)
    , m_clock(clock) {}

DefinitePermissionRead::~DefinitePermissionRead() = default;

void DefinitePermissionRead::readStatus(std::function<void(PermissionStatus)> done,
                                        std::function<void(int)> unanswered) {
    const PermissionManager* manager = &m_manager;
    start([manager](Answer answer) { manager->readStatus(std::move(answer)); }, std::move(done),
          std::move(unanswered));
}

void DefinitePermissionRead::readAccessibility(std::function<void(bool trusted)> done,
                                               std::function<void(int)> unanswered) {
    const PermissionManager* manager = &m_manager;
    start(
        [manager](Answer answer) {
            manager->readAccessibility([answer = std::move(answer)](AccessibilityTrust trust) {
                if (trust == AccessibilityTrust::unknown) {
                    answer(std::nullopt);
                } else {
                    // The false only fills the permission that was not asked about; the wrapper
                    // around `done` reads `accessibilityGranted` alone.
                    answer(PermissionStatus{trust == AccessibilityTrust::granted, false});
                }
            });
        },
        [done = std::move(done)](PermissionStatus status) { done(status.accessibilityGranted); },
        std::move(unanswered));
}

void DefinitePermissionRead::cancel() {
    m_token.reset();
    m_retry.reset();
    m_changes.reset();
    m_ask = {};
    m_done = {};
    m_unanswered = {};
    m_asking = false;
}

void DefinitePermissionRead::start(std::function<void(Answer)> ask,
                                   std::function<void(PermissionStatus)> done,
                                   std::function<void(int)> unanswered) {
    cancel();
    m_ask = std::move(ask);
    m_done = std::move(done);
    m_unanswered = std::move(unanswered);
    m_unansweredCount = 0;
    m_pause = kFirstPause;
    m_token = std::make_shared<int>(0);
    askNow();
}

void DefinitePermissionRead::askNow() {
    // Drops the waiting timer when a change notice got here first, so that it does not ask a
    // second time.
    m_retry.reset();
    m_asking = true;
    const std::weak_ptr<int> token = m_token;
    const auto ask = m_ask; // an answer given at once may end the reading, and with it `m_ask`
    ask([this, token](std::optional<PermissionStatus> status) {
        if (token.expired()) {
            return;
        }
        answered(status);
    });
}

void DefinitePermissionRead::answered(std::optional<PermissionStatus> status) {
    m_asking = false;
    if (status) {
        // Moved out before `cancel()` clears the member, and called last, so that `done` finds the
        // reader idle and may start a new reading.
        const auto done = std::move(m_done);
        cancel();
        done(*status);
        return;
    }
    ++m_unansweredCount;
    const std::weak_ptr<int> token = m_token;
    m_retry = m_clock.schedule(m_pause, [this, token] {
        if (!token.expired()) {
            askNow();
        }
    });
    // The pauses run 100, 200, 400, 800 and 1600 ms, then stay at 2 s, since 3200 is capped.
    m_pause = std::min(m_pause * 2, kLongestPause);
    // The desktop's notice of a change is an answer worth asking for at once.
    if (!m_changes) {
        m_changes = m_manager.observeAccessibilityTrust([this, token] {
            // A notice that arrives during a query starts no second one beside it.
            if (!token.expired() && !m_asking) {
                askNow();
            }
        });
    }
    // Called through a copy, because a `cancel()` from inside the callback empties `m_unanswered`.
    if (const auto unanswered = m_unanswered) {
        unanswered(m_unansweredCount); // last: it may end the reading or start a new one
    }
}

} // namespace quill
