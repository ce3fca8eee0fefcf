#pragma once

#include "platform/x11/InputMethodSwitch.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace quill::x11 {

/// IBus over its own bus (IBUS_ADDRESS, else the address file ibus-daemon writes under
/// ~/.config/ibus/bus): the global engine, whether it composes (every engine but a keyboard layout's
/// "xkb:…"), and switching the engine. IBus tells nothing of an engine's own modes (a pinyin engine
/// in its English mode still composes here). Every call has a short time-out, the connection to the
/// daemon included (made on a thread of its own: a daemon that does not answer holds no caller longer
/// than its time-out); no IBus reads as nothing. Safe to call from any thread.
class IBusInputMethod {
public:
    struct Status {
        QString engine; ///< e.g. "libpinyin", "xkb:us::eng"; empty when none is set
        [[nodiscard]] bool isComposing() const { return composes(engine); }
        friend bool operator==(const Status&, const Status&) = default;
    };

    /// Whether `engine` composes: every engine but a keyboard layout's.
    [[nodiscard]] static bool composes(const QString& engine) {
        return !engine.isEmpty() && !engine.startsWith(u"xkb:");
    }

    explicit IBusInputMethod(QProcessEnvironment environment, int timeoutMs = 200);
    ~IBusInputMethod();
    IBusInputMethod(const IBusInputMethod&) = delete;
    IBusInputMethod& operator=(const IBusInputMethod&) = delete;

    [[nodiscard]] std::optional<Status> status() const;
    /// Whether ibus-daemon can be reached at all: connected, or listening and not yet through with our
    /// connection.
    [[nodiscard]] bool reachable() const;
    /// True while no connection is open or being made and the next look-up for the daemon's address is
    /// not due: every call would then answer nothing without asking or reading a file.
    [[nodiscard]] bool isKnownUnreachable() const;
    /// The global engine; empty when IBus answered that none is set, nothing when it did not answer
    /// within `timeout` (or cannot be reached).
    [[nodiscard]] std::optional<QString> globalEngine(std::chrono::milliseconds timeout) const;
    [[nodiscard]] std::optional<QString> globalEngine() const {
        return globalEngine(std::chrono::milliseconds(m_timeoutMs));
    }
    /// The first keyboard-layout engine among the user's engines; empty when there is none.
    [[nodiscard]] QString directEngine() const {
        return directEngine(std::chrono::milliseconds(m_timeoutMs));
    }
    /// The same, waiting at most `timeout` for each answer (the configuration's may start on demand).
    [[nodiscard]] QString directEngine(std::chrono::milliseconds timeout) const;
    /// The engines the user chose, in order ("general/preload-engines" of IBus's configuration).
    [[nodiscard]] QStringList preloadedEngines() const {
        return preloadedEngines(std::chrono::milliseconds(m_timeoutMs));
    }
    [[nodiscard]] QStringList preloadedEngines(std::chrono::milliseconds timeout) const;
    /// Makes `engine` the global engine; false when IBus did not take it.
    bool setEngine(const QString& engine) const;
    /// Asks IBus to make `engine` the global engine, waiting at most `timeout` for its answer.
    [[nodiscard]] SwitchAnswer requestEngine(const QString& engine, std::chrono::milliseconds timeout) const;

    /// Where ibus-daemon listens for the X display of `environment`; empty when it does not run.
    [[nodiscard]] static QString busAddress(const QProcessEnvironment& environment);
    /// Whether the daemon at `address` answers a new connection's greeting within `timeout`. Asked
    /// without Qt: Qt's D-Bus thread, which carries every bus of the process, waits up to 25 s for a
    /// daemon that takes connections and does not answer (stopped, or stuck while it starts).
    [[nodiscard]] static bool answersGreeting(const QString& address, std::chrono::milliseconds timeout);

private:
    struct Connecting;
    /// The connection to the daemon, waiting at most `wait` for one under way.
    [[nodiscard]] std::optional<QDBusConnection> connection(std::chrono::milliseconds wait) const;
    [[nodiscard]] std::optional<QDBusConnection> connection() const {
        return connection(std::chrono::milliseconds(m_timeoutMs));
    }

    QProcessEnvironment m_environment;
    int m_timeoutMs;
    mutable std::mutex m_mutex;
    mutable QString m_address;
    mutable QString m_connectionName;
    mutable std::shared_ptr<Connecting> m_connecting; // shared with the thread that connects
    /// Since the address was last looked for in vain: the look-up reads files, and the status is asked
    /// for while the user types.
    mutable QElapsedTimer m_sinceMissed;
};

} // namespace quill::x11
