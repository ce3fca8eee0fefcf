#pragma once

#include "core/async/Clock.h"
#include "platform/Workspace.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimEventStream.h"
#include "platform/sim/SimEventTap.h"
#include "platform/sim/SimFocusedField.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimInputSources.h"
#include "platform/sim/SimKeyPoster.h"
#include "platform/sim/SimKeyboard.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/sim/SimSecureInput.h"

#include <QHash>
#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quill::sim {

/// The simulated desktop: applications and the frontmost one, driven by tests and the demo, plus the
/// input side (event tap, hot keys, input source, secure input, the focused field, the user's keyboard
/// and our key poster). Deterministic: everything happens on the caller's thread, timed by the given clock.
class SimDesktop final : public Workspace {
public:
    explicit SimDesktop(Clock& clock);
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    [[nodiscard]] Clock& clock() const { return m_clock; }

    /// Adds a running application and returns it (pids are assigned in order from 1000).
    RunningApplication launch(const QString& bundleIdentifier, const QString& name);
    /// Brings `pid` to the front (notifies the activation callback); unknown pids are ignored. The switch
    /// happened at uptime `at` (now by default): an earlier time models a notice that comes late.
    void activate(qint64 pid, std::optional<std::uint64_t> at = std::nullopt);
    /// No application is frontmost any more (notifies the activation callback with nothing).
    void deactivateAll();
    /// The keyboard focus moves into `pid`'s window while the window manager has yet to make it frontmost
    /// (one that lags a click): the next `activate` or `deactivateAll` catches up.
    void focusAhead(qint64 pid) { m_focusAhead = pid; }
    /// Sets the version and build that the application reports.
    void setApplicationVersion(qint64 pid, const QString& version, const QString& build);
    [[nodiscard]] const QList<RunningApplication>& applications() const { return m_applications; }

    [[nodiscard]] std::optional<RunningApplication> frontmostApplication() const override;
    [[nodiscard]] std::optional<std::int64_t> keyboardFocusProcess() const override;
    void setOnActivation(ActivationCallback callback) override;
    [[nodiscard]] std::optional<RunningApplication> runningApplication(qint64 pid) const override;
    [[nodiscard]] std::optional<ApplicationVersion> applicationVersion(qint64 pid) const override;
    /// Observers hear of the application that stops being frontmost when another one is activated or
    /// `deactivateAll()` runs.
    [[nodiscard]] std::unique_ptr<Observation>
    observeDeactivation(std::function<void(const RunningApplication&)> callback) override;

    [[nodiscard]] SimEventTap& eventTap() { return m_eventTap; }
    [[nodiscard]] SimHotKeys& hotKeys() { return m_hotKeys; }
    [[nodiscard]] SimInputSources& inputSources() { return m_inputSources; }
    [[nodiscard]] SimSecureInput& secureInput() { return m_secureInput; }
    [[nodiscard]] SimFocusedField& focusedField() { return m_focusedField; }
    [[nodiscard]] SimEventStream& eventStream() { return m_eventStream; }
    [[nodiscard]] SimKeyboard& keyboard() { return m_keyboard; }
    [[nodiscard]] SimKeyPoster& keyPoster() { return m_keyPoster; }
    [[nodiscard]] SimAccessibility& accessibility() { return m_accessibility; }
    [[nodiscard]] SimPasteboard& pasteboard() { return m_pasteboard; }

private:
    class DeactivationObservation;

    void notifyDeactivation(const std::optional<RunningApplication>& previous);
    [[nodiscard]] std::uint64_t now() const; // on the clock of the simulated key events

    Clock& m_clock;
    QList<RunningApplication> m_applications;
    std::optional<qint64> m_frontmost;
    std::optional<qint64> m_focusAhead; ///< the keyboard focus, where the frontmost lags it
    QHash<qint64, ApplicationVersion> m_versions;
    qint64 m_nextPid = 1000;
    ActivationCallback m_onActivation;
    /// Shared with the observations, so that one may end after the desktop is gone.
    std::shared_ptr<std::map<quint64, std::function<void(const RunningApplication&)>>>
        m_deactivationObservers =
            std::make_shared<std::map<quint64, std::function<void(const RunningApplication&)>>>();
    quint64 m_nextObserverID = 1;

    SimEventTap m_eventTap;
    SimHotKeys m_hotKeys;
    SimInputSources m_inputSources;
    SimSecureInput m_secureInput;
    SimFocusedField m_focusedField;
    SimEventStream m_eventStream{m_eventTap, m_hotKeys, m_focusedField};
    SimKeyboard m_keyboard{m_clock, m_eventStream};
    SimKeyPoster m_keyPoster{m_clock, m_eventStream};
    SimAccessibility m_accessibility{m_clock, *this, m_focusedField};
    SimPasteboard m_pasteboard;
};

} // namespace quill::sim
