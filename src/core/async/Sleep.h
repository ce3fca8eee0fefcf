#pragma once

#include "core/async/Clock.h"

#include <QCoro/QCoroTask>
#include <stop_token>

namespace quill {

/// Suspends for `delay` on `clock`. Returns true when the full delay passed, false as soon as
/// `stop` is requested (a cancellable sleep; a cancelled sleep resumes on a later event-loop turn).
[[nodiscard]] QCoro::Task<bool> sleepFor(Clock& clock, Nanoseconds delay, std::stop_token stop);

/// Suspends for `delay` on `clock`; nothing cuts it short.
[[nodiscard]] QCoro::Task<void> sleepFor(Clock& clock, Nanoseconds delay);

/// Resumes on the next event-loop turn (lets queued work run first).
[[nodiscard]] QCoro::Task<void> yieldToEventLoop();

} // namespace quill
