#pragma once

#include "history/DesktopTypingActivity.h"
#include "input/TypingActivitySink.h"

namespace quill {

/// The event tap's typed-word counts, kept by the typing-activity store.
class TypingActivityRecorder final : public TypingActivitySink {
public:
    explicit TypingActivityRecorder(DesktopTypingActivity& activity)
        : m_activity(activity) {}

    void add(int count, const QDateTime& date) override { m_activity.add(count, date); }

private:
    DesktopTypingActivity& m_activity;
};

} // namespace quill
