/*
 * Holds a list of launched applications and the pid of the one in front, and answers lookups with
 * copies found by scanning that list. `activate` and `deactivateAll` follow one order: read the
 * old frontmost, store the new state, tell the deactivation observers, then call the activation
 * callback. Callbacks that query the desktop therefore see the state after the switch. Observers
 * sit in a shared map, and the observation handed to the caller removes its entry when destroyed.
 */
#include "platform/sim/SimDesktop.h"

namespace quill::sim {

class SimDesktop::DeactivationObservation final : public Observation {
public:
    using Observers = std::map<quint64, std::function<void(const RunningApplication&)>>;
    DeactivationObservation(std::weak_ptr<Observers> observers, quint64 id)
        : m_observers(std::move(observers))
        , m_id(id) {}
    ~DeactivationObservation() override {
        if (auto observers = m_observers.lock()) {
            observers->erase(m_id);
        }
    }

private:
    std::weak_ptr<Observers> m_observers;
    quint64 m_id;
};

SimDesktop::SimDesktop(Clock& clock)
    : m_clock(clock) {
    // Without this link, command-C and command-V in the field do nothing.
    m_focusedField.setPasteboard(&m_pasteboard);
}

void SimDesktop::setApplicationVersion(qint64 pid, const QString& version, const QString& build) {
    // Replaces an earlier entry for the pid, which need not belong to a launched application.
    m_versions.insert(pid, {version, build});
}

std::optional<Workspace::ApplicationVersion> SimDesktop::applicationVersion(qint64 pid) const {
    const auto it = m_versions.constFind(pid);
    return it == m_versions.cend() ? std::nullopt : std::optional(*it);
}

std::optional<RunningApplication> SimDesktop::runningApplication(qint64 pid) const {
    for (const auto& app : m_applications) {
        if (app.pid == pid) {
            return app;
        }
    }
    return std::nullopt;
}

std::unique_ptr<Observation>
SimDesktop::observeDeactivation(std::function<void(const RunningApplication&)> callback) {
    // Ids only grow, so ending an old observation cannot remove a newer observer, and the map
    // calls observers in the order they registered.
    const auto id = m_nextObserverID++;
    m_deactivationObservers->emplace(id, std::move(callback));
    return std::make_unique<DeactivationObservation>(m_deactivationObservers, id);
}

void SimDesktop::notifyDeactivation(const std::optional<RunningApplication>& previous) {
    if (!previous) {
        return;
    }
    // A copy: an observer may end its own observation.
    const auto observers = *m_deactivationObservers;
    for (const auto& [id, callback] : observers) {
        // Checks the live map, so an observer ended by an earlier callback in this round is
        // skipped. One added during the round is not in the copy and first hears the next switch.
        if (m_deactivationObservers->contains(id)) {
            callback(*previous);
        }
    }
}

std::uint64_t SimDesktop::now() const {
    return static_cast<std::uint64_t>(m_clock.uptime().count());
}

RunningApplication SimDesktop::launch(const QString& bundleIdentifier, const QString& name) {
    RunningApplication app{m_nextPid++, bundleIdentifier, name, m_clock.now()};
    m_applications.append(app);
    return app;
}

void SimDesktop::activate(qint64 pid, std::optional<std::uint64_t> at) {
    const auto app = runningApplication(pid);
    if (!app) {
        return;
    }
    const auto previous = frontmostApplication();
    m_frontmost = pid;
    m_focusAhead.reset();
    // Activating the application already in front tells no observer, but the activation callback
    // below still runs.
    if (previous && previous->pid != pid) {
        notifyDeactivation(previous);
    }
    if (m_onActivation) {
        m_onActivation(app, at.value_or(now()));
    }
}

void SimDesktop::deactivateAll() {
    const auto previous = frontmostApplication();
    m_frontmost.reset();
    m_focusAhead.reset();
    // With nothing in front before, this returns at once, and the activation callback still hears
    // of the empty desktop.
    notifyDeactivation(previous);
    if (m_onActivation) {
        m_onActivation(std::nullopt, now());
    }
}

std::optional<std::int64_t> SimDesktop::keyboardFocusProcess() const {
    // A focus that runs ahead wins over the base class's answer until a switch resets it.
    return m_focusAhead ? std::optional<std::int64_t>(*m_focusAhead) : Workspace::keyboardFocusProcess();
}

std::optional<RunningApplication> SimDesktop::frontmostApplication() const {
    for (const auto& app : m_applications) {
        if (m_frontmost && app.pid == *m_frontmost) {
            return app;
        }
    }
    return std::nullopt;
}

void SimDesktop::setOnActivation(ActivationCallback callback) {
    m_onActivation = std::move(callback);
}

} // namespace quill::sim
