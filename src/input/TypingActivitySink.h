#pragma once

#include <QDateTime>

namespace quill {

/// Receives the count of words the user started typing, for the day of `date`. Counts below 1 are
/// ignored. Never fails and never blocks the caller.
class TypingActivitySink {
public:
    virtual ~TypingActivitySink() = default;
    virtual void add(int count, const QDateTime& date) = 0;
};

} // namespace quill
