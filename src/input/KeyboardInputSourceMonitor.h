#pragma once

#include "core/async/Clock.h"
#include "input/KeyboardInputSource.h"
#include "platform/InputSources.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace quill {

class InputSources;
class Observation;

/// A live view, for the user interface, of whether the current keyboard input source is an English
/// keyboard layout. While started it refreshes on every input-source announcement and every 250 ms, and
/// publishes only changes. Main thread.
class KeyboardInputSourceMonitor final : public QObject {
    Q_OBJECT
public:
    using State = KeyboardInputSource::State;
    using StateReader = std::function<State()>;

    static constexpr Nanoseconds kPollingPeriod = std::chrono::milliseconds(250);

    /// Reads the state once; `readCurrentState` defaults to classifying `inputSources`. The clock and the
    /// input sources must outlive the monitor.
    KeyboardInputSourceMonitor(Clock& clock, InputSources& inputSources, StateReader readCurrentState = {},
                               QObject* parent = nullptr);
    ~KeyboardInputSourceMonitor() override;

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isEnglishKeyboardLayout() const { return m_isEnglishKeyboardLayout; }
    /// How to reach English here, read from the desktop now.
    [[nodiscard]] InputSources::EnglishSwitch englishSwitch() const { return m_inputSources.englishSwitch(); }
    /// The current keyboard input source, read from the desktop now.
    [[nodiscard]] std::optional<InputSources::Source> currentSource() const {
        return m_inputSources.currentKeyboardInputSource();
    }
    [[nodiscard]] bool isStarted() const { return m_pollingTimer != nullptr; }

    /// (Re)starts: refreshes, subscribes to announcements and polls.
    void start();
    /// Ends monitoring; harmless when not started.
    void stop();
    /// Reads the state and publishes it when it changed.
    void refresh();

Q_SIGNALS:
    void stateChanged(quill::KeyboardInputSource::State state);
    void isEnglishKeyboardLayoutChanged(bool isEnglishKeyboardLayout);

private:
    Clock& m_clock;
    InputSources& m_inputSources;
    StateReader m_readCurrentState;
    State m_state;
    bool m_isEnglishKeyboardLayout;
    std::unique_ptr<Observation> m_notificationObserver;
    std::unique_ptr<RepeatingTimer> m_pollingTimer;
};

} // namespace quill
