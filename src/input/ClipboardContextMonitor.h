#pragma once

#include "core/async/Clock.h"
#include "input/ContextScope.h"
#include "input/ContextSnapshot.h"
#include "platform/ClipboardSnapshot.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class AccessibilityReader;
class ContextEngine;
class Logger;
class Observation;
class Pasteboard;
class Workspace;

/// Watches the clipboard and records the plain text the user copies as clipboard reference context,
/// labelled with the application the user was in. Skips the application's own writes (own-write
/// markers, internal-copy window), content marked as concealed, sensitive focus and anything the
/// privacy policy refuses. Checks when an application is deactivated, and after every change the
/// pasteboard tells of, or, where it tells of none, every 0.5 s. Main thread.
class ClipboardContextMonitor {
public:
    using SnapshotProvider = std::function<ContextSnapshot()>;

    /// The collaborators; all must outlive the monitor.
    struct Environment {
        ContextEngine& engine;
        Logger& logger;
        Pasteboard& pasteboard;
        Clock& clock;
        Workspace& workspace;
    };

    static constexpr Nanoseconds kPollInterval = std::chrono::milliseconds(500);

    /// The default snapshot provider: the reader's context snapshot with pinyin length 0.
    [[nodiscard]] static SnapshotProvider readerSnapshotProvider(AccessibilityReader& reader);

    ClipboardContextMonitor(Environment environment, SnapshotProvider snapshotProvider);
    ~ClipboardContextMonitor();
    ClipboardContextMonitor(const ClipboardContextMonitor&) = delete;
    ClipboardContextMonitor& operator=(const ClipboardContextMonitor&) = delete;

    /// Begins watching; anything copied before is ignored. A second start does nothing.
    void start();
    /// Ends watching and closes the internal-copy window.
    void stop();
    [[nodiscard]] bool isStarted() const { return m_started; }

    /// One check of the clipboard; `scopeOverride` names the application the copy belongs to.
    void poll(const std::optional<ContextScope>& scopeOverride = std::nullopt);

    /// Our own write to `pasteboard`: clears it, writes `text` and marks the resulting change as ours
    /// (also when the write failed). Returns whether the write succeeded.
    [[nodiscard]] static bool writeInternal(const QString& text, Pasteboard& pasteboard);
    /// True, and the marker removed, when the pasteboard's current change is our own write.
    [[nodiscard]] static bool consumeInternalMarker(const Pasteboard& pasteboard);
    /// Removes the marker when it still names the current change.
    static void clearInternalMarker(const Pasteboard& pasteboard);

    /// A delivery through the clipboard that this monitor never sees. Returns whether the write succeeded.
    [[nodiscard]] bool writeInternal(const QString& text);
    /// Puts the user's earlier contents back, every format, where this monitor never sees it. Returns
    /// whether the desktop took them.
    [[nodiscard]] bool restoreInternal(const ClipboardSnapshot& snapshot);
    /// Changes other than `priorChangeCount` are skipped until `window` from now (a synthetic copy).
    void beginInternalCopy(qint64 priorChangeCount, Nanoseconds window);
    /// Moves an open window's deadline to `grace` from now.
    void cancelInternalCopy(Nanoseconds grace);
    /// The synthetic copy has landed and its caller takes the contents over: the current change counts
    /// as seen and the window closes.
    void takeOverInternalCopy();
    [[nodiscard]] bool isInternalCopyOpen() const { return m_internalCopy.has_value(); }

private:
    struct InternalCopy {
        qint64 priorChangeCount = 0;
        Nanoseconds deadline{0};
    };

    Environment m_env;
    SnapshotProvider m_snapshotProvider;
    qint64 m_lastObservedChangeCount = 0;
    std::optional<InternalCopy> m_internalCopy;
    bool m_started = false;
    std::unique_ptr<RepeatingTimer> m_timer;
    std::unique_ptr<Observation> m_changes;
    std::unique_ptr<TimerHandle> m_pendingPoll;
    std::unique_ptr<Observation> m_deactivationObserver;
};

} // namespace quill
